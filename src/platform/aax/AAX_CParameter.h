#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A parameter of an AAX effect as the host sees it: identifier, name, value type, a taper between its own
// value and the normalised one (0 to 1), steps, and the value as a normalised number. The plug-in's own
// writes (SetValueWith...) store the value at once; the host's writes reach the plug-in through
// AAX_CEffectParameters::UpdateParameterNormalizedValue. [any thread] The value is atomic.
class AAX_CParameter {
public:
    enum class Type { Bool, Int32, Float };

    struct Settings {
        std::string id;
        std::string name;
        Type type = Type::Float;
        double minimum = 0.0;
        double maximum = 1.0;
        double defaultValue = 0.0; // in the parameter's own units
        uint32_t steps = 0;        // the number of steps the host offers; 0: continuous
        bool discrete = false;
        bool automatable = true;
        std::string offText; // the two-state display's texts (Bool only)
        std::string onText;
        // The taper, as the plug-in's taper delegate gives it: the parameter's own value of a normalised one
        // and back. Either left empty: linear from the minimum to the maximum.
        std::function<double(double)> normalizedToReal;
        std::function<double(double)> realToNormalized;
    };

    explicit AAX_CParameter(Settings settings);

    const std::string& Identifier() const { return settings.id; }
    const std::string& Name() const { return settings.name; }
    const Settings& GetSettings() const { return settings; }
    uint32_t GetNumberOfSteps() const { return settings.steps; }
    bool IsAutomatable() const { return settings.automatable; }
    // The plug-in's touches of the parameter (AAX_CEffectParameters::TouchParameter), which nest.
    void Touch() { touches.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        int32_t held = touches.load(std::memory_order_relaxed);
        while (held > 0 && !touches.compare_exchange_weak(held, held - 1, std::memory_order_relaxed)) {
        }
    }
    bool IsTouched() const { return touches.load(std::memory_order_relaxed) > 0; }

    double GetNormalizedValue() const { return normalized.load(std::memory_order_relaxed); }
    double GetNormalizedDefaultValue() const { return toNormalized(settings.defaultValue); }
    // Stores a normalised value, clamped to [0, 1]; a value that is not a number counts as 0.
    void UpdateNormalizedValue(double value);

    void SetValueWithBool(bool value) { UpdateNormalizedValue(value ? 1.0 : 0.0); }
    void SetValueWithInt32(int32_t value) { UpdateNormalizedValue(toNormalized(value)); }
    void SetValueWithFloat(float value) { UpdateNormalizedValue(toNormalized(value)); }
    bool GetValueAsBool() const { return GetNormalizedValue() >= 0.5; }
    int32_t GetValueAsInt32() const;
    float GetValueAsFloat() const;
    // The display text of the current value: the two-state texts, or the number.
    std::string GetValueString() const;

private:
    double toNormalized(double value) const;
    double toReal(double normalizedValue) const;

    Settings settings;
    std::atomic<double> normalized{0.0};
    std::atomic<int32_t> touches{0};
};

// The parameters of one effect instance, in the order they were added. [not the audio thread]
class AAX_CParameterManager {
public:
    void AddParameter(std::unique_ptr<AAX_CParameter> parameter);
    void RemoveAllParameters();
    int32_t NumParameters() const { return static_cast<int32_t>(parameters.size()); }
    // Null when the index or the id names no parameter.
    AAX_CParameter* GetParameter(int32_t index) const;
    AAX_CParameter* GetParameterByID(const char* id) const;
    // -1 when the id names no parameter.
    int32_t GetParameterIndex(const char* id) const;

private:
    std::vector<std::unique_ptr<AAX_CParameter>> parameters;
    std::unordered_map<std::string, int32_t> indexById;
};
