#pragma once

#include <any>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Named values of any type that an object carries for its users: an archive reader holds the values of its
// manifest here, a clipboard item its extra data. The typed getters throw std::bad_any_cast for a missing
// key or a value of another type, except getString, which reports absence. Used by one thread at a time.
class AM_UserDataMixIn {
public:
    virtual ~AM_UserDataMixIn() = default;

    // Stores `value` under `key`, replacing what was there. [any thread]
    void setUserData(const std::string& key, std::any value) { userData[key] = std::move(value); }
    bool hasUserData(const std::string& key) const { return userData.count(key) != 0; }
    // The text under `key`; nothing when the key is missing or holds another type. [any thread]
    std::optional<std::string> getString(const std::string& key) const {
        const auto found = userData.find(key);
        if (found == userData.end()) return std::nullopt;
        if (const auto* text = std::any_cast<std::string>(&found->second)) return *text;
        return std::nullopt;
    }
    std::vector<std::string> getStringList(const std::string& key) const {
        return get<std::vector<std::string>>(key);
    }
    std::uint32_t getUnsigned(const std::string& key) const { return get<std::uint32_t>(key); }
    int getInt(const std::string& key) const { return get<int>(key); }
    std::vector<std::filesystem::path> getPathList(const std::string& key) const {
        return get<std::vector<std::filesystem::path>>(key);
    }

private:
    template <class T> T get(const std::string& key) const {
        const auto found = userData.find(key);
        if (found == userData.end()) throw std::bad_any_cast();
        return std::any_cast<T>(found->second);
    }

    std::map<std::string, std::any> userData;
};
