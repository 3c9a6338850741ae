#pragma once

#include <string>
#include <utility>
#include <vector>

// The words NKS knows: its modes and its (type, sub-type) pairs, per kind of product (0 instrument, any
// other value effect) and NKS version (0 for 1.0, 1 for 1.5; any other version knows nothing). Rows are
// compared exactly, bytes and case. The lists are constants built once at start-up. [any thread]

using NKS_TypePair = std::pair<std::string, std::string>;

extern const std::vector<std::string> nksInstrumentModes10;
extern const std::vector<std::string> nksEffectModes10;
extern const std::vector<std::string> nksInstrumentModes15;
extern const std::vector<std::string> nksEffectModes15;
extern const std::vector<NKS_TypePair> nksInstrumentTypes10;
extern const std::vector<NKS_TypePair> nksEffectTypes10;
extern const std::vector<NKS_TypePair> nksInstrumentTypes15;
extern const std::vector<NKS_TypePair> nksEffectTypes15;

// True when the non-empty word is a mode of that kind and version. [any thread]
bool isKnownNKSMode(const std::string& word, int kind, int version);

// True when (type, subType) is a row of that kind and version; an empty sub-type matches only the row of
// the type alone. [any thread]
bool isKnownNKSType(const std::string& type, const std::string& subType, int kind, int version);
