/*
 * Translates a preset's category pairs, features and characters into NKS types and modes through
 * lookup tables. The add methods fill the tables and the map methods read them, so a mapping
 * yields results only for entries added beforehand. Both sides first resolve names against the tag
 * catalogue and use the catalogue's own spelling as the key, which is what makes a stored entry
 * and a later query meet. A name that does not resolve is dropped silently when adding and gives
 * an empty list when mapping.
 */
#include "presets/db/NKS_Mapping.h"

#include <algorithm>

#include "presets/db/AM_TagCatalogue.h"

namespace {

constexpr const char* kFeaturesGroup = "Features";
constexpr const char* kCharacterGroup = "Character";

// Returns a copy, or an empty value for an absent key. Unlike operator[], it inserts nothing, so
// the const map methods can use it.
template <class Map, class Key> typename Map::mapped_type find(const Map& map, const Key& key) {
    const auto found = map.find(key);
    return found == map.end() ? typename Map::mapped_type() : found->second;
}

// The two lists must be different objects, since inserting a vector's own range into itself is
// undefined.
template <class List> void append(List& to, const List& from) {
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

// A null group counts as not found, so callers can pass a group lookup's result unchecked. The
// name is rewritten only on success.
bool resolveTagInGroup(std::string& name, const AM_Tags::TagGroup* group) {
    if (group == nullptr) return false;
    const AM_Tags::Tag* tag = group->findTagByName(name, AM_Tags::compareExactly);
    if (tag == nullptr) return false;
    name = tag->name;
    return true;
}

// The group's main name wins over an alternative name, and either way the category ends up as the
// main name. When only the sub-category fails, the category has already been rewritten, so callers
// pass copies and discard them on false.
bool resolveTagPair(std::string& category, std::string& subCategory, const AM_Tags::Description& catalogue) {
    const AM_Tags::TagGroup* group = catalogue.findGroupByName(category, AM_Tags::compareExactly);
    if (group == nullptr) group = catalogue.findGroupByAltName(category);
    if (group == nullptr) return false;
    category = group->name;
    return resolveTagInGroup(subCategory, group);
}

NKS_TypeList NKS_DefaultMapping::mapTypes(const NKS_CategoryPair& category,
                                          const std::vector<std::string>& features,
                                          const std::vector<std::string>&,
                                          const AM_Tags::Description& catalogue) const {
    NKS_CategoryPair pair = category;
    if (!resolveTagPair(pair.first, pair.second, catalogue)) return {};
    // Types that apply regardless of voicing come first. With always {A}, mono {B} and poly {C}, a
    // preset with the "Mono" feature gets A, B and any other gets A, C.
    NKS_TypeList types = find(alwaysTypes, pair);
    std::string mono = "Mono";
    // If the catalogue has no "Mono" tag in its features group, every preset takes the poly
    // branch.
    const bool isMono =
        resolveTagInGroup(mono, catalogue.findGroupByName(kFeaturesGroup, AM_Tags::compareExactly)) &&
        std::find(features.begin(), features.end(), mono) != features.end();
    append(types, find(isMono ? monoTypes : polyTypes, pair));
    return types;
}

NKS_ModeList NKS_DefaultMapping::mapCategoryModes(const NKS_CategoryPair& category,
                                                  const std::vector<std::string>&,
                                                  const std::vector<std::string>&,
                                                  const AM_Tags::Description& catalogue) const {
    NKS_CategoryPair pair = category;
    if (!resolveTagPair(pair.first, pair.second, catalogue)) return {};
    return find(categoryModes, pair);
}

NKS_ModeList NKS_DefaultMapping::mapFeatureModes(const std::string& feature,
                                                 const std::vector<NKS_CategoryPair>&,
                                                 const std::vector<std::string>&,
                                                 const AM_Tags::Description& catalogue) const {
    // The parameter is const and resolving rewrites its argument, hence the copy.
    std::string word = feature;
    if (!resolveTagInGroup(word, catalogue.findGroupByName(kFeaturesGroup, AM_Tags::compareExactly)))
        return {};
    return find(featureModes, word);
}

NKS_ModeList NKS_DefaultMapping::mapCharacterModes(const std::string& character,
                                                   const std::vector<NKS_CategoryPair>&,
                                                   const std::vector<std::string>&,
                                                   const AM_Tags::Description& catalogue) const {
    std::string word = character;
    if (!resolveTagInGroup(word, catalogue.findGroupByName(kCharacterGroup, AM_Tags::compareExactly)))
        return {};
    return find(characterModes, word);
}

void NKS_DefaultMapping::addTypeMapping(int mapType, const std::string& category,
                                        const std::string& subCategory, const std::string& type,
                                        const std::string& subType, const AM_Tags::Description& catalogue) {
    NKS_CategoryPair pair(category, subCategory);
    if (!resolveTagPair(pair.first, pair.second, catalogue)) return;
    // The order fixes the meaning of mapType: 0 always, 1 mono, 2 poly. Other values are ignored
    // before the array is indexed.
    std::map<NKS_CategoryPair, NKS_TypeList>* const maps[] = {&alwaysTypes, &monoTypes, &polyTypes};
    if (mapType < 0 || mapType > 2) return;
    (*maps[mapType])[pair].emplace_back(type, subType);
}

// The caller supplies the group, which must be the catalogue's "Features" group for
// mapFeatureModes to find the same key. Repeated calls accumulate modes in call order, duplicates
// included.
void NKS_DefaultMapping::addFeatureMode(const std::string& feature, const std::string& mode,
                                        const AM_Tags::TagGroup* features) {
    std::string word = feature;
    if (resolveTagInGroup(word, features)) featureModes[word].push_back(mode);
}

void NKS_DefaultMapping::addCharacterMode(const std::string& character, const std::string& mode,
                                          const AM_Tags::TagGroup* characters) {
    std::string word = character;
    if (resolveTagInGroup(word, characters)) characterModes[word].push_back(mode);
}

void NKS_DefaultMapping::addCategoryMode(const std::string& category, const std::string& subCategory,
                                         const std::string& mode, const AM_Tags::Description& catalogue) {
    NKS_CategoryPair pair(category, subCategory);
    if (resolveTagPair(pair.first, pair.second, catalogue)) categoryModes[pair].push_back(mode);
}

// Predefined entries are stored as given, without a catalogue check.
void NKS_DefaultMapping::addPredefinedType(const std::string& type, const std::string& subType) {
    predefinedTypes.emplace_back(type, subType);
}

void NKS_DefaultMapping::addPredefinedMode(const std::string& mode) {
    predefinedModes.push_back(mode);
}
