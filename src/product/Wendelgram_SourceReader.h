#pragma once

#include <array>

class AM_AudioObject;
struct RenderContext;

// A module that reads another module's modulation rows directly, as the delay reads the LFO and the
// envelope follower, instead of through a source selector. Such a read puts no source in use, so the
// modules that run only while their sources are in use ask their readers as well.
class Wendelgram_SourceReader {
public:
    // Whether the reader's current settings make it read the rows of `source`. [audio thread]; the
    // settings it looks at may be set from any thread meanwhile, which only moves the answer by a chunk.
    virtual bool readsSource(const AM_AudioObject* source, RenderContext* ctx) = 0;

protected:
    ~Wendelgram_SourceReader() = default;
};

// The readers of one modulation-dependent module (set by the product engine at set-up).
struct Wendelgram_SourceReaders {
    std::array<Wendelgram_SourceReader*, 2> readers{};

    bool anyReads(const AM_AudioObject* source, RenderContext* ctx) const {
        for (Wendelgram_SourceReader* reader : readers)
            if (reader != nullptr && reader->readsSource(source, ctx)) return true;
        return false;
    }
};
