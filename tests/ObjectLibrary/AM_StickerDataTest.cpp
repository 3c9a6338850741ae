/*
 * Checks that a sticker's text, picture name and position can be set and read as engine parameters
 * and arrive in its data area. The data area exists only once the engine has been engaged with the
 * object, so that step comes before any access. The last part covers a text too long for its field
 * and a direct call that only leaves a log message.
 */
#include "ObjectLibrary/AM_StickerData.h"

#include <cstring>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TestAudioMan.h"

TEST(StickerData, KeepsItsTextImageAndPositionAsParameters) {
    TestAudioMan engine;
    auto* sticker = new AM_StickerData(&engine);
    EXPECT_EQ(sticker->getParameterPointer(0), nullptr) << "no data area yet";
    engine.engageWith({sticker});
    ASSERT_NE(sticker->stickerData(), nullptr);
    EXPECT_EQ(sticker->getDataSize(), 92);

    const int32_t text = engine.getParameterIndex("Sticker", "stkrTxt");
    const int32_t image = engine.getParameterIndex("Sticker", "bgidx");
    const int32_t x = engine.getParameterIndex("Sticker", "posx");
    ASSERT_GE(text, 0);
    EXPECT_STREQ(static_cast<const char*>(engine.getParameterValueComplex(text)), "");
    EXPECT_EQ(engine.getParameterValue(x, false), -1.0f);
    EXPECT_EQ(sticker->stickerData()->posY, -1.0f);

    // The sizes include the closing zero byte: 13 characters and 1 make 14, and "paper.png" makes
    // 10.
    engine.setParameterValueComplex(text, "Hello sticker", 14);
    engine.setParameterValueComplex(image, "paper.png", 10);
    engine.setParameterValue(x, 120.0f, false);
    EXPECT_STREQ(sticker->stickerData()->text, "Hello sticker");
    EXPECT_STREQ(static_cast<const char*>(engine.getParameterValueComplex(image)), "paper.png");
    EXPECT_EQ(sticker->stickerData()->posX, 120.0f);

    LogCapture log;
    // This text needs 28 bytes with its closing zero. It is refused as a whole, not cut, so the
    // earlier text stays.
    engine.setParameterValueComplex(text, "a text of more than sixteen", 28);
    EXPECT_STREQ(sticker->stickerData()->text, "Hello sticker") << "too long for the 17-byte field";
    float value = 1.0f;
    sticker->setParameter(2, value, 0.0f);
    EXPECT_TRUE(log.contains("AM_StickerData::setParameter: ich werde gecalled aber weiß nich warum..."));
}
