/*
 * While a MessageBoxRecorder is alive, MessageBox and Beep calls go to it instead of the screen.
 * Boxes are answered first from the answers queued with Answer, then with a neutral answer for the
 * button set: No for YesNo, OK for OK, Cancel for YesNoCancel. Boxes are recorded and beeps
 * counted, and the handler set before the recorder comes back when it ends.
 */
#include "platform/msgbox.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(MessageBox, RecorderAnswersFromScriptThenNeutrally) {
    MessageBoxRecorder rec;
    rec.Answer(MsgAnswer::Yes);
    EXPECT_EQ(MessageBox("Sure?", MsgButtons::YesNo, MsgIcon::Question, "T"), MsgAnswer::Yes);
    // Only one answer was queued, so this second YesNo box already gets the neutral No.
    EXPECT_EQ(MessageBox("Sure?", MsgButtons::YesNo, MsgIcon::Question, "T"), MsgAnswer::No);
    EXPECT_EQ(MessageBox("Hi", MsgButtons::OK, MsgIcon::Stop, "T2"), MsgAnswer::OK);
    EXPECT_EQ(MessageBox("Save?", MsgButtons::YesNoCancel, MsgIcon::Question, "T"), MsgAnswer::Cancel);
    ASSERT_EQ(rec.Boxes().size(), 4u);
    EXPECT_EQ(rec.Boxes()[2].text, "Hi");
    EXPECT_EQ(rec.Boxes()[2].title, "T2");
    EXPECT_EQ(rec.Boxes()[2].icon, MsgIcon::Stop);
    Beep();
    Beep();
    EXPECT_EQ(rec.Beeps(), 2);
}

TEST(MessageBox, RecorderRestoresPreviousHandler) {
    int outer = 0;
    auto old = SetMessageBoxHandler([&](const MsgRequest&) {
        ++outer;
        return MsgAnswer::OK;
    });
    {
        MessageBoxRecorder rec;
        MessageBox("x", MsgButtons::OK, MsgIcon::None, "t");
        EXPECT_EQ(rec.Boxes().size(), 1u);
    }
    MessageBox("y", MsgButtons::OK, MsgIcon::None, "t");
    EXPECT_EQ(outer, 1);
    SetMessageBoxHandler(old);
}
