// The plug-ins this library offers: Wendelgram alone, a stereo delay with one input and one output bus;
// the other records are free.
#include "AudioModulesFrame/engine/AM_PlugInDefinition.h"
#include "product/Wendelgram_AudioMan.h"

const PlugInDefinition kPlugInDefinitions[kMaxPlugInDefinitions] = {
    {kPlugInKindDelay, Wendelgram_AudioMan::kPluginID, "Wendelgram", fourCharCode("ZIfX"), "zivo", 1, 2, 1,
     1200, 600},
};
