#include "presets/nks/NKS_File.h"

#include <cstring>
#include <exception>
#include <string>

#include <RIFF.h>
#include <msgpack.hpp>

#include "platform/posix/FileBackup.h"
#include "platform/posix/FileReplacement.h"

namespace {

constexpr uint32_t kFormType = riffId("NIKS");
constexpr std::array<uint32_t, 4> kChunkIds = {riffId("NISI"), riffId("NICA"), riffId("PLID"),
                                               riffId("PCHK")};
constexpr std::array<const char*, 4> kChunkNames = {"NISI", "NICA", "PLID", "PCHK"};
constexpr std::size_t kVersionSize = 4;

FormatException missingChunk(NKS_File::ChunkIndex chunk) {
    return FormatException(formatString("Broken NKS file (missing %s chunk)", kChunkNames[chunk]));
}

void requireRiffFile(const RIFF::File* file) {
    if (file == nullptr) throw NullPointerException("NULL pointer reference to RIFF::File object");
}

void requireData(const NKS_Data* data) {
    if (data == nullptr) throw NullPointerException("NULL pointer reference to NKS_Data object");
}

void requireForm(uint32_t formType) {
    if (formType != kFormType) throw FormatException("Not a NKS file");
}

// How a chunk's message-pack data is damaged, in words a user can act on; the message-pack library's own
// texts ("std::bad_cast", "parse error") say nothing to them.
std::string damageOf(const std::exception& error) {
    if (dynamic_cast<const msgpack::depth_size_overflow*>(&error) != nullptr)
        return "its values nest too deeply";
    if (dynamic_cast<const msgpack::size_overflow*>(&error) != nullptr) return "a value is too large";
    if (dynamic_cast<const msgpack::insufficient_bytes*>(&error) != nullptr)
        return "its data ends in the middle of a value";
    if (dynamic_cast<const msgpack::unpack_error*>(&error) != nullptr) return "its data is not readable";
    if (dynamic_cast<const msgpack::type_error*>(&error) != nullptr)
        return "it is cut short, or a value is not of the kind it must be";
    return "its data is not readable";
}

// libgig reports its errors with an exception class of its own that is no std::exception; the callers of
// this code catch AM_Exception and std::exception, so its errors are handed on as FormatException.
template <class Work> auto containerWork(Work work) {
    try {
        return work();
    } catch (const RIFF::Exception& error) {
        throw FormatException(error.Message);
    }
}

void appendLittleEndian32(std::string& out, uint64_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void appendChunks(RIFF::List& list, std::string& out);

// One chunk: its id, its body's length, the body and a pad byte after a body of odd length. A list's body
// is its type and its chunks.
void appendChunk(RIFF::Chunk& chunk, std::string& out) {
    appendLittleEndian32(out, chunk.GetChunkID());
    const std::size_t sizeAt = out.size();
    appendLittleEndian32(out, 0);
    if (auto* list = dynamic_cast<RIFF::List*>(&chunk)) {
        appendLittleEndian32(out, list->GetListType());
        appendChunks(*list, out);
    } else if (const auto size = static_cast<std::size_t>(chunk.GetNewSize()); size != 0) {
        out.append(static_cast<const char*>(chunk.LoadChunkData()), size);
    }
    const std::size_t size = out.size() - sizeAt - 4;
    if (out.size() > RiffImage::kMaxFileSize) throw FormatException("NKS file too large to save");
    for (int i = 0; i < 4; ++i)
        out[sizeAt + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    if (size % 2 != 0) out.push_back('\0');
}

void appendChunks(RIFF::List& list, std::string& out) {
    for (RIFF::Chunk* chunk = list.GetFirstSubChunk(); chunk != nullptr; chunk = list.GetNextSubChunk())
        appendChunk(*chunk, out);
}

// The whole file as RIFF lays it out. The file is written from these bytes rather than by libgig's own
// save, which goes on past a failed write (EIO, a full disk) and reports success for a damaged file.
std::string fileBytes(RIFF::File& file) {
    std::string out;
    appendChunk(file, out);
    return out;
}

} // namespace

NKS_File::NKS_File(const RiffImage* riffImage, NKS_Data* nksData) : image(riffImage), data(nksData) {
    if (image == nullptr) throw NullPointerException("NULL pointer reference to RIFF image");
    requireData(data);
    requireForm(image->getFormType());
}

NKS_File::NKS_File(RIFF::File* riffFile, NKS_Data* nksData) : file(riffFile), data(nksData) {
    requireRiffFile(file);
    requireData(data);
    requireForm(file->GetListType());
}

void NKS_File::prepareChunks(RIFF::File* file) {
    requireRiffFile(file);
    requireForm(file->GetListType());
    containerWork([file] {
        // A new chunk gets room for its version word; save sizes it to its contents.
        for (const uint32_t id : kChunkIds)
            if (file->GetSubChunk(id) == nullptr) file->AddSubChunk(id, kVersionSize);
    });
}

// ---------------------------------------------------------------------------------------------------------
// Loading

RiffImage::Chunk NKS_File::requireChunk(ChunkIndex chunk) const {
    const std::optional<RiffImage::Chunk> found = image->findChunk(kChunkIds[chunk]);
    if (!found) throw missingChunk(chunk);
    if (found->body.size() < kVersionSize)
        throw FormatException(formatString("Broken NKS file (%s chunk too short)", kChunkNames[chunk]));
    return *found;
}

void NKS_File::load() {
    if (image == nullptr) throw NullPointerException("NULL pointer reference to RIFF image");
    MsgPackChunk* const maps[] = {&data->soundInfo, &data->controllerAssignments, &data->pluginInfo};
    MsgPackStream stream;
    for (const ChunkIndex chunk : {NISI, NICA, PLID}) {
        const std::string_view body = requireChunk(chunk).body;
        versions[chunk] = readLittleEndian32(body.data());
        stream.clear();
        stream.write(body.data() + kVersionSize, body.size() - kVersionSize);
        try {
            maps[chunk]->parse(stream, body.size() - kVersionSize);
        } catch (const AM_Exception&) {
            throw;
        } catch (const std::exception& error) {
            throw FormatException(
                formatString("Broken NKS file (%s chunk: %s)", kChunkNames[chunk], damageOf(error).c_str()));
        }
    }
    const std::string_view state = requireChunk(PCHK).body;
    versions[PCHK] = readLittleEndian32(state.data());
    data->setPluginState(reinterpret_cast<const uint8_t*>(state.data()) + kVersionSize,
                         state.size() - kVersionSize);
}

// ---------------------------------------------------------------------------------------------------------
// Saving

void NKS_File::writeChunk(ChunkIndex chunk, const void* payload, std::size_t size) {
    RIFF::Chunk* target = file->GetSubChunk(kChunkIds[chunk]);
    target->Resize(kVersionSize + size);
    auto* body = static_cast<uint8_t*>(target->LoadChunkData());
    for (std::size_t i = 0; i < kVersionSize; ++i)
        body[i] = static_cast<uint8_t>(versions[chunk] >> (8 * i));
    if (size != 0) std::memcpy(body + kVersionSize, payload, size);
}

void NKS_File::save(const std::filesystem::path& path, const std::function<void()>& beforeReplace) {
    requireRiffFile(file);
    MsgPackChunk* const maps[] = {&data->soundInfo, &data->controllerAssignments, &data->pluginInfo};
    containerWork([&] {
        MsgPackStream stream;
        for (const ChunkIndex chunk : {NISI, NICA, PLID}) {
            if (file->GetSubChunk(kChunkIds[chunk]) == nullptr) throw missingChunk(chunk);
            stream.clear();
            maps[chunk]->pack(stream);
            writeChunk(chunk, stream.bytes.data(), stream.size());
        }
        if (file->GetSubChunk(kChunkIds[PCHK]) == nullptr) throw missingChunk(PCHK);
        writeChunk(PCHK, data->getPluginState(), data->getPluginStateSize());

        const std::string bytes = fileBytes(*file);
        // Writers of this folder that were killed left their temporary files; nothing else removes them.
        platform::removeStaleTemporariesIn(path.has_parent_path() ? path.parent_path() : ".");
        platform::FileReplacement replacement(path);
        replacement.write(bytes);
        replacement.finish();
        platform::reportReplacementStep(platform::ReplacementStep::written);
        if (beforeReplace) beforeReplace();
        replacement.publish();
        platform::reportReplacementStep(platform::ReplacementStep::published);
    });
}
