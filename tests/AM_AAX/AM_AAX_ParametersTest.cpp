// The AAX instance's parameters, chunk and custom data, driven through the test host.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_AAX/AM_AAX_Context.h"
#include "AM_AAX/AM_AAX_EditorLink.h"
#include "AM_AAX/AM_AAX_Parameters.h"
#include "AM_AAX/support/AAXInstance.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "platform/posix/ProcessId.h"

using aax_test::adapter;
using aax_test::engineOf;
using aax_test::makeInstance;

namespace {

// Exercises an AAX instance from the host's side and checks the result in the engine behind it,
// and the reverse. Three numberings meet here: published engine indices, host indices shifted by
// one for the bypass, and internal indices used by the custom data. Values travel as normalised
// host parameters, as a saved chunk, or as custom data blocks, and the tests check that these
// routes agree. State and chunk reads depend on a size query made just before them. Each test
// makes its own instance, so nothing carries over.
const AAX_CParameter& parameterAt(aax_test::Instance& instance, int32_t index) {
    const AAX_CParameter* parameter = instance.parameters->Parameters().GetParameter(index);
    EXPECT_NE(parameter, nullptr) << index;
    return *parameter;
}

// The true argument selects the published numbering; the same call with false takes an internal
// index.
float publishedValue(aax_test::Instance& instance, int32_t published) {
    return engineOf(instance).getParameterValue(published, true);
}

// The size custom data `id` reports through the size query.
uint32_t customSize(aax_test::Instance& instance, AAX_CTypeID id) {
    // The word works both ways: it carries the id in and is overwritten with the size. Asking
    // about the process id block, for example, turns the word into 8.
    uint32_t word = id;
    uint32_t written = 0;
    EXPECT_EQ(instance.parameters->GetCustomData(kCustomDataPropertySize, sizeof word, &word, &written),
              AAX_SUCCESS);
    EXPECT_EQ(written, 4u);
    return word;
}

} // namespace

TEST(AM_AAX_Parameters, TheMasterBypassComesFirstThenEveryPublishedParameterUnderItsHexId) {
    auto instance = makeInstance();
    Wendelgram_AudioMan& engine = engineOf(*instance);
    const int32_t published = engine.getNumParameters(true);
    // The checks after the loop read host index 27, which is published 26, so at least 27
    // published parameters must exist.
    ASSERT_GT(published, 26);
    // One more than the engine publishes, because the bypass exists only on the host's side.
    EXPECT_EQ(instance->parameters->Parameters().NumParameters(), published + 1);

    const AAX_CParameter& bypass = parameterAt(*instance, 0);
    EXPECT_EQ(bypass.Identifier(), "MasterBypassID");
    EXPECT_EQ(bypass.Name(), "Master Bypass");
    EXPECT_EQ(bypass.GetSettings().type, AAX_CParameter::Type::Bool);
    EXPECT_EQ(bypass.GetNumberOfSteps(), 2u);
    EXPECT_TRUE(bypass.IsAutomatable());
    EXPECT_FALSE(bypass.GetValueAsBool());
    EXPECT_EQ(bypass.GetValueString(), "bypass");

    for (int32_t i = 0; i < published; ++i) {
        const ParamInfo& info = *engine.getParameterInfo(i, true);
        const AAX_CParameter& parameter = parameterAt(*instance, i + 1);
        char id[16];
        // Lower-case hex without padding: published 10 is "a" and 18 is "12". The ids used in the
        // later tests follow from this.
        std::snprintf(id, sizeof id, "%x", i);
        EXPECT_EQ(parameter.Identifier(), id);
        EXPECT_EQ(parameter.Name(), info.longName);
        const bool stepped = info.kind() == ParamKind::Integer;
        EXPECT_EQ(parameter.GetSettings().type,
                  stepped ? AAX_CParameter::Type::Int32 : AAX_CParameter::Type::Float);
        const float range = info.maxValue - info.minValue;
        // A stepped range counts whole units and a continuous one hundredths: Delay:Mix, 0 to 100,
        // has 100 * 100 = 10000 steps.
        EXPECT_EQ(parameter.GetNumberOfSteps(), static_cast<uint32_t>(stepped ? range : range * 100)) << id;
        EXPECT_NEAR(parameter.GetValueAsFloat(), engine.getParameterValue(i, true), 1e-4) << id;
    }
    // Published 26 is "1a"; a stepped 0-to-4 parameter has 4 steps, a continuous 0-to-1 one 100.
    EXPECT_EQ(parameterAt(*instance, 27).Identifier(), "1a");
    EXPECT_EQ(parameterAt(*instance, 24).GetNumberOfSteps(), 4u); // Delay:RoutIN, 0 to 4
}

TEST(AM_AAX_Parameters, AnUpdateByIdSetsThatPublishedEngineParameter) {
    auto instance = makeInstance();
    struct Row {
        const char* id;
        double normalized;
        int32_t published;
        float expected;
    };
    // The rows run in order on one instance. The NAN row finds Mix at 100 from the row before, so
    // its 0 proves a real write. The ids are hex: "12" is published 18 and "16" is published 22. A
    // value maps as minimum + normalised * range, so TimeB at 0.5 gives 0 + 0.5 * 20 = 10.
    const Row rows[] = {
        {"1a", 0.25, 26, 25.0f}, // Delay:Mix 0 to 100
        {"1a", 2.0, 26, 100.0f}, // clamped to the range
        {"1a", NAN, 26, 0.0f},   // not a number counts as the minimum
        {"6", 0.5, 6, 10.0f},    // Delay:TimeB, stepped 0 to 20
        {"12", 1.0, 18, 5.0f},   // Delay:Colour 1 to 5
        {"16", 0.0, 22, -48.0f}, // Delay:DuckThr -48 to 24
    };
    for (const Row& row : rows) {
        EXPECT_EQ(instance->setParameter(row.id, row.normalized), AAX_SUCCESS) << row.id;
        EXPECT_FLOAT_EQ(publishedValue(*instance, row.published), row.expected)
            << row.id << " " << row.normalized;
    }
}

TEST(AM_AAX_Parameters, UnknownParameterIdsAreRefused) {
    auto instance = makeInstance();
    // "20" reads as 32, past the last published parameter. "1A" and "masterbypassid" differ from
    // real ids only in case, so the match must be case-sensitive.
    for (const char* id : {"zz", "", "20", "1A", "masterbypassid", "-1"})
        EXPECT_EQ(instance->setParameter(id, 0.5), AAX_ERROR_INVALID_PARAMETER_ID) << id;
    // A null id gets the same answer as an unknown one.
    EXPECT_EQ(instance->parameters->SetParameterNormalizedValue(nullptr, 0.5),
              AAX_ERROR_INVALID_PARAMETER_ID);
}

TEST(AM_AAX_Parameters, TheMasterBypassIsPostedToTheContextAndAFailedPostIsRetried) {
    auto instance = makeInstance();
    std::vector<float> left(64), right(64);
    instance->failPosts = true;
    // The setter passes the failed post on to the host as an error instead of hiding it.
    EXPECT_EQ(instance->setParameter("MasterBypassID", 1.0), AAX_ERROR_NULL_OBJECT);
    instance->render({left.data(), right.data()}, 64);
    // Rendering after the failure shows that the context still holds the old value, four zero
    // bytes.
    EXPECT_EQ(instance->dataIn, std::vector<uint8_t>(4, 0));
    instance->failPosts = false;
    // No parameter is set between the failure and this call, so the 1 can arrive only if the
    // unsent value was kept as pending.
    EXPECT_EQ(instance->parameters->GenerateCoefficients(), AAX_SUCCESS);
    instance->render({left.data(), right.data()}, 64);
    int32_t posted = 0;
    // The context data is a plain byte vector; memcpy reads the integer without relying on its
    // alignment.
    std::memcpy(&posted, instance->dataIn.data(), sizeof posted);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(instance->setParameter("MasterBypassID", 0.0), AAX_SUCCESS);
    // Turning the bypass off must be posted as well, or the process function would stay bypassed.
    instance->render({left.data(), right.data()}, 64);
    std::memcpy(&posted, instance->dataIn.data(), sizeof posted);
    EXPECT_EQ(posted, 0);
}

TEST(AM_AAX_Parameters, ResetFieldDataFillsThePrivateDataWithTheEngineAndRefusesOtherFields) {
    auto instance = makeInstance();
    // The block holds a pointer to the base class, so it is read back as that type. The comparison
    // converts the product engine's address to the base type first and holds even if the two
    // addresses differ.
    AM_AudioMan* stored = nullptr;
    ASSERT_EQ(instance->privateData.size(), sizeof stored);
    std::memcpy(&stored, instance->privateData.data(), sizeof stored);
    EXPECT_EQ(stored, &engineOf(*instance));
    // The engine must know its sample rate by the time the instance is ready to render.
    EXPECT_FLOAT_EQ(engineOf(*instance).getRenderContext()->sampleRate, 48000.0f);

    std::vector<uint8_t> block(sizeof(void*), 0);
    // The size passed is large enough on 64-bit, which leaves the field index as the reason for
    // refusal. 9 is one past the last described field.
    for (AAX_CFieldIndex field : {0, 3, 5, 9, -1})
        EXPECT_EQ(instance->parameters->ResetFieldData(field, block.data(), 8),
                  AAX_ERROR_INVALID_FIELD_INDEX);
    // One byte short of a pointer is refused; a partial address would be useless to the process
    // function.
    EXPECT_EQ(instance->parameters->ResetFieldData(AM_AAX_Field::kEngine, block.data(), sizeof(void*) - 1),
              AAX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(instance->parameters->ResetFieldData(AM_AAX_Field::kEngine, nullptr, 8), AAX_ERROR_NULL_OBJECT);
    // The same block went through all the refusals with a non-null buffer, so zeros here mean that
    // none of them wrote to it.
    EXPECT_EQ(block, std::vector<uint8_t>(sizeof(void*), 0));
}

TEST(AM_AAX_Parameters, OfflineNotificationsSwitchTheRenderModeOnlyWhenItDiffers) {
    auto instance = makeInstance();
    Wendelgram_AudioMan& engine = engineOf(*instance);
    const int32_t before = engine.getRenderMode();
    // If the engine started in offline mode, the switch checked below would prove nothing.
    EXPECT_NE(before, kRenderModeOffline);
    const AAX_CTypeID offline = AAX_eNotificationEvent_EnteringOfflineMode;
    EXPECT_EQ(instance->parameters->NotificationReceived(offline, nullptr, 0), AAX_SUCCESS);
    EXPECT_EQ(engine.getRenderMode(), kRenderModeOffline);
    // A repeated notification must succeed and leave the mode as it is.
    EXPECT_EQ(instance->parameters->NotificationReceived(offline, nullptr, 0), AAX_SUCCESS);
    EXPECT_EQ(engine.getRenderMode(), kRenderModeOffline);
    EXPECT_EQ(
        instance->parameters->NotificationReceived(AAX_eNotificationEvent_ExitingOfflineMode, nullptr, 0),
        AAX_SUCCESS);
    EXPECT_EQ(engine.getRenderMode(), 0);
    // An unknown notification is accepted without effect, so a host may send events the plug-in
    // does not handle.
    EXPECT_EQ(instance->parameters->NotificationReceived(fourCharCode("ABCD"), nullptr, 0), AAX_SUCCESS);
    EXPECT_EQ(engine.getRenderMode(), 0);
}

TEST(AM_AAX_Parameters, TheLatencyIsReportedAtInitialisation) {
    auto instance = makeInstance();
    // Initialisation may report more than once, so only the last value has to match the engine.
    EXPECT_GE(instance->latencyReports, 1);
    EXPECT_EQ(instance->latency, engineOf(*instance).getProcessDescription()->latency);
}

TEST(AM_AAX_Chunk, SaveLoadSaveGivesIdenticalBytesAndTheHeaderFields) {
    auto first = makeInstance();
    ASSERT_EQ(first->setParameter("1a", 0.3), AAX_SUCCESS);
    ASSERT_EQ(first->setParameter("6", 0.75), AAX_SUCCESS);
    AAX_SPlugInChunk header{};
    bool guardIntact = false;
    const std::vector<char> saved = first->getChunk(kAM_AAX_ChunkID, &header, &guardIntact);
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(guardIntact); // exactly the reported size was written
    // fSize counts the data bytes alone, without the header in front of them.
    EXPECT_EQ(header.fSize, static_cast<int32_t>(saved.size()));
    EXPECT_EQ(header.fVersion, 1);
    // The codes are spelled out here, so this check does not move along with the plug-in's own
    // constants.
    EXPECT_EQ(header.fManufacturerID, fourCharCode("ZIfX"));
    EXPECT_EQ(header.fProductID, fourCharCode("Qmvk"));
    EXPECT_EQ(header.fPlugInID, fourCharCode("Qmvk"));
    EXPECT_EQ(header.fChunkID, fourCharCode("zivo"));

    auto second = makeInstance();
    EXPECT_EQ(second->setChunk(kAM_AAX_ChunkID, saved), AAX_SUCCESS);
    // 0.3 of 0 to 100 is 30, and 0.75 of TimeB's 0 to 20 is 15. Reading them from the second
    // engine shows that the bytes alone carry the values.
    EXPECT_FLOAT_EQ(publishedValue(*second, 26), 30.0f);
    EXPECT_FLOAT_EQ(publishedValue(*second, 6), 15.0f);
    // The host's parameters follow the loaded state.
    EXPECT_NEAR(second->parameter("1a"), 0.3, 1e-6);
    EXPECT_NEAR(second->parameter("6"), 0.75, 1e-6);
    // Byte equality catches a value that shifts slightly on each load and save, which the
    // tolerances above would let through.
    EXPECT_EQ(second->getChunk(kAM_AAX_ChunkID), saved);
}

TEST(AM_AAX_Chunk, CompareActiveChunkIsEqualAfterSetChunkUntilAParameterChanges) {
    auto instance = makeInstance();
    const std::vector<char> saved = instance->getChunk(kAM_AAX_ChunkID);
    ASSERT_EQ(instance->setChunk(kAM_AAX_ChunkID, saved), AAX_SUCCESS);
    // The chunk pointer below looks into this vector, which therefore has to live until the last
    // comparison.
    const std::vector<char> record = aax_test::Instance::chunkRecord(kAM_AAX_ChunkID, saved);
    const auto* chunk = reinterpret_cast<const AAX_SPlugInChunk*>(record.data());
    bool equal = false;
    // The return code says only that the comparison ran; the answer is in the flag.
    EXPECT_EQ(instance->parameters->CompareActiveChunk(chunk, &equal), AAX_SUCCESS);
    EXPECT_TRUE(equal);
    // The bypass is not part of the state.
    ASSERT_EQ(instance->setParameter("MasterBypassID", 1.0), AAX_SUCCESS);
    EXPECT_EQ(instance->parameters->CompareActiveChunk(chunk, &equal), AAX_SUCCESS);
    EXPECT_TRUE(equal);
    ASSERT_EQ(instance->setParameter("1a", 0.9), AAX_SUCCESS);
    // A difference is still a successful comparison: the call returns success and the flag turns
    // false.
    EXPECT_EQ(instance->parameters->CompareActiveChunk(chunk, &equal), AAX_SUCCESS);
    EXPECT_FALSE(equal);
    ASSERT_EQ(instance->setChunk(kAM_AAX_ChunkID, saved), AAX_SUCCESS);
    EXPECT_EQ(instance->parameters->CompareActiveChunk(chunk, &equal), AAX_SUCCESS);
    EXPECT_TRUE(equal);

    // Same bytes under a foreign id. The flag is true from the previous call, so false shows that
    // the call really wrote its answer.
    const std::vector<char> other = aax_test::Instance::chunkRecord(fourCharCode("othr"), saved);
    EXPECT_EQ(instance->parameters->CompareActiveChunk(
                  reinterpret_cast<const AAX_SPlugInChunk*>(other.data()), &equal),
              AAX_SUCCESS);
    EXPECT_FALSE(equal);
}

TEST(AM_AAX_Chunk, RefusalsChangeNothing) {
    auto instance = makeInstance();
    ASSERT_EQ(instance->setParameter("1a", 0.4), AAX_SUCCESS);
    // This snapshot is compared at the very end, so any refused call that touched the state is
    // caught there.
    const std::vector<char> before = instance->getChunk(kAM_AAX_ChunkID);

    AAX_CTypeID id = 0;
    EXPECT_EQ(instance->parameters->GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
    EXPECT_EQ(id, kAM_AAX_ChunkID);
    // The plug-in has one chunk, so index 0 is the only valid one.
    for (int32_t index : {1, -1, 100})
        EXPECT_EQ(instance->parameters->GetChunkIDFromIndex(index, &id), AAX_ERROR_INVALID_CHUNK_INDEX);

    // GetChunk without a size request first: the host's record size is unknown, so nothing is written.
    std::vector<char> record(AAX_chunkRecordSize(16), '\x5A');
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    // The snapshot taken above does not count as a size request for this call: each GetChunk needs
    // its own. The fill byte 0x5A shows up any write into the record.
    EXPECT_NE(instance->parameters->GetChunk(kAM_AAX_ChunkID, chunk), AAX_SUCCESS);
    EXPECT_EQ(record, std::vector<char>(record.size(), '\x5A'));

    // Another chunk id succeeds and does nothing.
    uint32_t size = 12345;
    EXPECT_EQ(instance->parameters->GetChunkSize(fourCharCode("othr"), &size), AAX_SUCCESS);
    // The size stays at the caller's 12345 rather than becoming 0, so a host cannot read the
    // success as an empty chunk.
    EXPECT_EQ(size, 12345u);
    EXPECT_EQ(instance->parameters->GetChunk(fourCharCode("othr"), chunk), AAX_SUCCESS);
    EXPECT_EQ(record, std::vector<char>(record.size(), '\x5A'));
    EXPECT_EQ(instance->setChunk(fourCharCode("othr"), {'x', 'y'}), AAX_SUCCESS);

    // A negative size is refused.
    std::vector<char> negative = aax_test::Instance::chunkRecord(kAM_AAX_ChunkID, {'a'});
    // The record does hold one data byte; only the size in its header is wrong, so the refusal
    // must come from reading that field.
    reinterpret_cast<AAX_SPlugInChunk*>(negative.data())->fSize = -5;
    EXPECT_EQ(instance->parameters->SetChunk(kAM_AAX_ChunkID,
                                             reinterpret_cast<const AAX_SPlugInChunk*>(negative.data())),
              AAX_ERROR_INCORRECT_CHUNK_SIZE);
    EXPECT_EQ(instance->parameters->SetChunk(kAM_AAX_ChunkID, nullptr), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(instance->getChunk(kAM_AAX_ChunkID), before);
}

TEST(AM_AAX_CustomData, SizesAnswerEveryBlockOfTheProtocol) {
    auto instance = makeInstance();
    Wendelgram_AudioMan& engine = engineOf(*instance);
    // Published 6 is turned into its internal index because custom data ids below the parameter
    // count name internal parameters.
    const int32_t timeB = engine.getInternalParameterIndex(6);
    // One number space serves both kinds of id: the named blocks and the internal parameter
    // indices. The parameter count is the first index past the end and gets size 0, which marks an
    // id that names nothing. The query itself still succeeds for such an id.
    const std::vector<std::pair<AAX_CTypeID, uint32_t>> rows = {
        {kCustomDataPropertySize, 4},
        {kCustomDataParamInfoList,
         static_cast<uint32_t>(engine.getNumInternalParameters() * sizeof(ParamInfo))},
        {kCustomDataModuleList, static_cast<uint32_t>(engine.getNumModules() * sizeof(ModuleInfo))},
        {kCustomDataValueString, 40},
        {kCustomDataProcessDescription, sizeof(ProcessDescription)},
        {kCustomDataEngine, sizeof(void*)},
        {kCustomDataProcessId, 8},
        {static_cast<AAX_CTypeID>(timeB), 4},
        {static_cast<AAX_CTypeID>(engine.getNumInternalParameters()), 0}, // names nothing
        {999999, 0},
    };
    for (const auto& [id, size] : rows)
        EXPECT_EQ(customSize(*instance, id), size) << id;
}

TEST(AM_AAX_CustomData, BlocksAreCopiedOnlyIntoBuffersLargeEnough) {
    auto instance = makeInstance();
    Wendelgram_AudioMan& engine = engineOf(*instance);
    uint32_t written = 99;
    const uint32_t listSize = customSize(*instance, kCustomDataParamInfoList);
    // One byte less than needed: a list is never copied in part. The byte count starts at 99, so
    // the 0 below shows that a refusal resets it.
    std::vector<uint8_t> small(listSize - 1, 0xEE);
    EXPECT_EQ(
        instance->parameters->GetCustomData(kCustomDataParamInfoList, listSize - 1, small.data(), &written),
        AAX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(small, std::vector<uint8_t>(listSize - 1, 0xEE));

    std::vector<ParamInfo> infos(static_cast<std::size_t>(engine.getNumInternalParameters()));
    EXPECT_EQ(instance->parameters->GetCustomData(kCustomDataParamInfoList, listSize, infos.data(), &written),
              AAX_SUCCESS);
    EXPECT_EQ(written, listSize);
    // Both sides use internal index 6. The text is compared, not the address, because the block is
    // a copy.
    EXPECT_STREQ(infos[6].longName, engine.getParameterInfo(6, false)->longName);

    // The engine's address means something only inside the process whose id the next block gives.
    AM_AudioMan* address = nullptr;
    EXPECT_EQ(instance->parameters->GetCustomData(kCustomDataEngine, sizeof address, &address, &written),
              AAX_SUCCESS);
    EXPECT_EQ(address, &engine);

    // The second word starts at 7 and must come back as 0, so all eight bytes are written and not
    // just the id.
    int32_t process[2] = {0, 7};
    EXPECT_EQ(instance->parameters->GetCustomData(kCustomDataProcessId, sizeof process, process, &written),
              AAX_SUCCESS);
    EXPECT_EQ(process[0], platform::currentProcessId());
    EXPECT_EQ(process[1], 0);

    const int32_t mix = engine.getInternalParameterIndex(26);
    float value = 0.0f;
    EXPECT_EQ(instance->parameters->GetCustomData(static_cast<AAX_CTypeID>(mix), 4, &value, &written),
              AAX_SUCCESS);
    EXPECT_FLOAT_EQ(value, engine.getParameterValue(mix, false));
    // This route takes plain units, not normalised ones: 12.5 is stored as 12.5 on Mix's 0 to 100
    // scale.
    const float newValue = 12.5f;
    EXPECT_EQ(instance->parameters->SetCustomData(static_cast<AAX_CTypeID>(mix), 4, &newValue), AAX_SUCCESS);
    EXPECT_FLOAT_EQ(engine.getParameterValue(mix, false), 12.5f);
    // Two bytes are half a float, so the write is refused.
    EXPECT_EQ(instance->parameters->SetCustomData(static_cast<AAX_CTypeID>(mix), 2, &newValue),
              AAX_ERROR_INVALID_ARGUMENT);
    // The size query answers 0 for this index without an error, but reading or writing it is
    // refused.
    const auto beyond = static_cast<AAX_CTypeID>(engine.getNumInternalParameters());
    EXPECT_EQ(instance->parameters->SetCustomData(beyond, 4, &newValue), AAX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(instance->parameters->GetCustomData(beyond, 4, &value, &written), AAX_ERROR_INVALID_ARGUMENT);
}

TEST(AM_AAX_CustomData, TheStateComesOnlyAfterItsSizeQueryAndLoadsBack) {
    auto instance = makeInstance();
    std::vector<char> text(4096, '\x5A');
    uint32_t written = 99;
    // Without a size query first, the state read succeeds but reports 0 bytes and leaves the
    // buffer alone. A caller has to look at the byte count, not just the return code.
    EXPECT_EQ(instance->parameters->GetCustomData(kCustomDataState, 4096, text.data(), &written),
              AAX_SUCCESS);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(text, std::vector<char>(4096, '\x5A'));

    // The change is made before the size query, so that the size and the text both describe the
    // new state.
    ASSERT_EQ(instance->setParameter("1a", 0.6), AAX_SUCCESS);
    const uint32_t size = customSize(*instance, kCustomDataState);
    ASSERT_GT(size, 0u);
    text.assign(size, '\0');
    EXPECT_EQ(instance->parameters->GetCustomData(kCustomDataState, size, text.data(), &written),
              AAX_SUCCESS);
    EXPECT_EQ(written, size);
    // Custom data and chunk carry the same bytes, so a state saved by one route can be loaded by
    // the other.
    EXPECT_EQ(text, instance->getChunk(kAM_AAX_ChunkID));

    auto other = makeInstance();
    EXPECT_EQ(other->parameters->SetCustomData(kCustomDataState, size, text.data()), AAX_SUCCESS);
    // Both ends are checked: the engine holds 60, which is 0.6 of 100, and the host's parameter
    // follows.
    EXPECT_FLOAT_EQ(publishedValue(*other, 26), 60.0f);
    EXPECT_NEAR(other->parameter("1a"), 0.6, 1e-6);
}

TEST(AM_AAX_CustomData, ValueStringsOfSteppedParameters) {
    auto instance = makeInstance();
    Wendelgram_AudioMan& engine = engineOf(*instance);
    const int32_t timeB = engine.getInternalParameterIndex(6);
    const AM_Name32* list = nullptr;
    const int32_t count = engine.getParameterValueStrings(timeB, &list, false);
    // The first row reads list[3], so at least four strings have to exist.
    ASSERT_GT(count, 3);
    struct Row {
        int32_t index;
        float value;
        std::string expected;
    };
    const int32_t mix = engine.getInternalParameterIndex(26);
    // TimeB starts at 0, so value 3 picks entry 3, and the count is the first value past the end.
    // NAN fails every comparison, so a plain range test has to be written to reject it too.
    const Row rows[] = {{timeB, 3.0f, list[3].text},
                        {timeB, static_cast<float>(count), ""}, // beyond the list: nothing written
                        {timeB, -1.0f, ""},
                        {timeB, NAN, ""},
                        {mix, 3.0f, ""}, // not stepped
                        {-1, 0.0f, ""},
                        {100000, 0.0f, ""}};
    for (const Row& row : rows) {
        // The request is input and output at once. Its text starts out empty, so an empty result
        // also means that nothing was written, and the call returns success even then.
        AM_AAX_ValueStringRequest request{row.index, row.value, {}};
        uint32_t written = 0;
        EXPECT_EQ(
            instance->parameters->GetCustomData(kCustomDataValueString, sizeof request, &request, &written),
            AAX_SUCCESS);
        EXPECT_EQ(std::string(request.text), row.expected) << row.index << " " << row.value;
    }
}

TEST(AM_AAX_CustomData, TheRegisteredEditorBridgeHearsWhatTheHostDoesNot) {
    // Counts preset notifications and records parameter indices. It is declared before the
    // instance, so it is destroyed after it, and the registered pointer cannot outlast its target.
    struct Bridge : AM_AAX_EditorLink {
        void extern_setParameter(int32_t index, float) override { indices.push_back(index); }
        void presentPresetChanged() override { ++presets; }
        std::vector<int32_t> indices;
        int32_t presets = 0;
    } bridge;
    auto instance = makeInstance();
    Wendelgram_AudioMan& engine = engineOf(*instance);
    int32_t unpublished = -1;
    // Finds the first internal parameter the host has no counterpart for; complex ones are passed
    // over. The test on the found index ends the loop at the first match.
    for (int32_t i = 0; i < engine.getNumInternalParameters() && unpublished < 0; ++i)
        if (engine.getParameterInfo(i, false)->publishedIndex < 0 &&
            engine.getParameterInfo(i, false)->kind() != ParamKind::Complex)
            unpublished = i;
    ASSERT_GE(unpublished, 0);
    const int32_t mix = engine.getInternalParameterIndex(26);

    // What is registered is the pointer held in this variable, so the data passed is the
    // variable's address and the size is that of a pointer.
    AM_AAX_EditorLink* link = &bridge;
    EXPECT_EQ(instance->parameters->SetCustomData(kCustomDataEditorBridge, 2, &link),
              AAX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(instance->parameters->SetCustomData(kCustomDataEditorBridge, sizeof link, &link), AAX_SUCCESS);
    // A change of all values reaches the bridge as one preset notification, not as one call for
    // each parameter.
    engine.callHostCallback(kHostCallbackAllValuesChanged, 0);
    EXPECT_EQ(bridge.presets, 1);
    // The host has no parameter for this index, so the bridge is the only listener that can learn
    // of the change.
    engine.callHostCallback(kHostCallbackParameterChanged, unpublished);
    EXPECT_EQ(bridge.indices, std::vector<int32_t>{unpublished});

    // A published parameter's change goes to the host parameter instead.
    engine.setParameterValue(mix, 80.0f, false);
    // The same callback with a published index takes the other branch: the list stays as it was
    // and the host's value becomes 80 / 100 = 0.8.
    engine.callHostCallback(kHostCallbackParameterChanged, mix);
    EXPECT_EQ(bridge.indices, std::vector<int32_t>{unpublished});
    EXPECT_NEAR(instance->parameter("1a"), 0.8, 1e-6);

    // Registering null detaches the bridge. The next callback must leave its count at 1, since an
    // editor that has closed may no longer be called.
    link = nullptr;
    EXPECT_EQ(instance->parameters->SetCustomData(kCustomDataEditorBridge, sizeof link, &link), AAX_SUCCESS);
    engine.callHostCallback(kHostCallbackAllValuesChanged, 0);
    EXPECT_EQ(bridge.presets, 1);
}
