#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "presets/nks/NKS_Vocabulary.h"

namespace AM_Tags {
class Description;
struct TagGroup;
} // namespace AM_Tags

// How the product's tags become NKS words: (category, sub-category) pairs of the tag catalogue map to NKS
// (type, sub-type) pairs and modes, features and characters to modes. Words are first resolved in the
// catalogue (by name or alternative name, exactly), so a mapping written with an alternative name applies
// to the tag's stored name. Filled once while the tag catalogue loads, read-only afterwards. [any thread]
// for the map operations after loading.
using NKS_CategoryPair = std::pair<std::string, std::string>;
using NKS_TypeList = std::vector<NKS_TypePair>;
using NKS_ModeList = std::vector<std::string>;

class NKS_Mapping {
public:
    virtual NKS_TypeList mapTypes(const NKS_CategoryPair& category, const std::vector<std::string>& features,
                                  const std::vector<std::string>& characters,
                                  const AM_Tags::Description& catalogue) const = 0;
    virtual NKS_ModeList mapCategoryModes(const NKS_CategoryPair& category,
                                          const std::vector<std::string>& features,
                                          const std::vector<std::string>& characters,
                                          const AM_Tags::Description& catalogue) const = 0;
    virtual NKS_ModeList mapFeatureModes(const std::string& feature,
                                         const std::vector<NKS_CategoryPair>& categories,
                                         const std::vector<std::string>& characters,
                                         const AM_Tags::Description& catalogue) const = 0;
    virtual NKS_ModeList mapCharacterModes(const std::string& character,
                                           const std::vector<NKS_CategoryPair>& categories,
                                           const std::vector<std::string>& characters,
                                           const AM_Tags::Description& catalogue) const = 0;
    virtual NKS_TypeList getPredefinedTypes() const = 0;
    virtual NKS_ModeList getPredefinedModes() const = 0;
    // mapType: 0 always, 1 when the preset has the feature "Mono", 2 otherwise.
    virtual void addTypeMapping(int mapType, const std::string& category, const std::string& subCategory,
                                const std::string& type, const std::string& subType,
                                const AM_Tags::Description& catalogue) = 0;
    virtual void addFeatureMode(const std::string& feature, const std::string& mode,
                                const AM_Tags::TagGroup* features) = 0;
    virtual void addCharacterMode(const std::string& character, const std::string& mode,
                                  const AM_Tags::TagGroup* characters) = 0;
    virtual void addCategoryMode(const std::string& category, const std::string& subCategory,
                                 const std::string& mode, const AM_Tags::Description& catalogue) = 0;
    virtual void addPredefinedType(const std::string& type, const std::string& subType) = 0;
    virtual void addPredefinedMode(const std::string& mode) = 0;
    virtual ~NKS_Mapping() = default;
};

class NKS_DefaultMapping final : public NKS_Mapping {
public:
    NKS_TypeList mapTypes(const NKS_CategoryPair& category, const std::vector<std::string>& features,
                          const std::vector<std::string>& characters,
                          const AM_Tags::Description& catalogue) const override;
    NKS_ModeList mapCategoryModes(const NKS_CategoryPair& category, const std::vector<std::string>& features,
                                  const std::vector<std::string>& characters,
                                  const AM_Tags::Description& catalogue) const override;
    NKS_ModeList mapFeatureModes(const std::string& feature, const std::vector<NKS_CategoryPair>& categories,
                                 const std::vector<std::string>& characters,
                                 const AM_Tags::Description& catalogue) const override;
    NKS_ModeList mapCharacterModes(const std::string& character,
                                   const std::vector<NKS_CategoryPair>& categories,
                                   const std::vector<std::string>& characters,
                                   const AM_Tags::Description& catalogue) const override;
    NKS_TypeList getPredefinedTypes() const override { return predefinedTypes; }
    NKS_ModeList getPredefinedModes() const override { return predefinedModes; }
    void addTypeMapping(int mapType, const std::string& category, const std::string& subCategory,
                        const std::string& type, const std::string& subType,
                        const AM_Tags::Description& catalogue) override;
    void addFeatureMode(const std::string& feature, const std::string& mode,
                        const AM_Tags::TagGroup* features) override;
    void addCharacterMode(const std::string& character, const std::string& mode,
                          const AM_Tags::TagGroup* characters) override;
    void addCategoryMode(const std::string& category, const std::string& subCategory, const std::string& mode,
                         const AM_Tags::Description& catalogue) override;
    void addPredefinedType(const std::string& type, const std::string& subType) override;
    void addPredefinedMode(const std::string& mode) override;

private:
    std::map<NKS_CategoryPair, NKS_TypeList> alwaysTypes, monoTypes, polyTypes;
    std::map<std::string, NKS_ModeList> featureModes, characterModes;
    std::map<NKS_CategoryPair, NKS_ModeList> categoryModes;
    NKS_TypeList predefinedTypes;
    NKS_ModeList predefinedModes;
};

// On true the name is replaced by the stored name of the group's tag it names (by name or alternative
// name, exactly); false when there is no group or no such tag.
bool resolveTagInGroup(std::string& name, const AM_Tags::TagGroup* group);
// The category names a group (by name, else alternative name) and the sub-category a tag of it; on true
// both are replaced by their stored names.
bool resolveTagPair(std::string& category, std::string& subCategory, const AM_Tags::Description& catalogue);
