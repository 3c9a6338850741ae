#include "platform/aax/AAX_CParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

AAX_CParameter::AAX_CParameter(Settings s) : settings(std::move(s)) {
    normalized.store(toNormalized(settings.defaultValue), std::memory_order_relaxed);
}

void AAX_CParameter::UpdateNormalizedValue(double value) {
    normalized.store(std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0), std::memory_order_relaxed);
}

int32_t AAX_CParameter::GetValueAsInt32() const {
    return static_cast<int32_t>(std::lround(toReal(GetNormalizedValue())));
}

float AAX_CParameter::GetValueAsFloat() const {
    return static_cast<float>(toReal(GetNormalizedValue()));
}

std::string AAX_CParameter::GetValueString() const {
    switch (settings.type) {
    case Type::Bool:
        return GetValueAsBool() ? settings.onText : settings.offText;
    case Type::Int32:
        return std::to_string(GetValueAsInt32());
    case Type::Float:
        break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(GetValueAsFloat()));
    return text;
}

double AAX_CParameter::toNormalized(double value) const {
    if (settings.realToNormalized) return settings.realToNormalized(value);
    const double range = settings.maximum - settings.minimum;
    if (!(range > 0.0) || std::isnan(value)) return 0.0;
    return std::clamp((value - settings.minimum) / range, 0.0, 1.0);
}

double AAX_CParameter::toReal(double value) const {
    if (settings.normalizedToReal) return settings.normalizedToReal(value);
    return settings.minimum + (settings.maximum - settings.minimum) * value;
}

void AAX_CParameterManager::AddParameter(std::unique_ptr<AAX_CParameter> parameter) {
    indexById[parameter->Identifier()] = NumParameters();
    parameters.push_back(std::move(parameter));
}

void AAX_CParameterManager::RemoveAllParameters() {
    parameters.clear();
    indexById.clear();
}

AAX_CParameter* AAX_CParameterManager::GetParameter(int32_t index) const {
    return index >= 0 && index < NumParameters() ? parameters[static_cast<std::size_t>(index)].get()
                                                 : nullptr;
}

AAX_CParameter* AAX_CParameterManager::GetParameterByID(const char* id) const {
    return GetParameter(GetParameterIndex(id));
}

int32_t AAX_CParameterManager::GetParameterIndex(const char* id) const {
    if (id == nullptr) return -1;
    const auto found = indexById.find(id);
    return found != indexById.end() ? found->second : -1;
}
