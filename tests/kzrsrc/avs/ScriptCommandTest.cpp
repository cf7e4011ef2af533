// Media, scene and text commands: what each calls on its listener and what
// the walk returns, and how busy listeners hold the script.
#include <gtest/gtest.h>

#include "ScriptTestSupport.h"

namespace {

using avstest::Calls;
using avstest::ScriptRun;

struct CommandCase {
    const char* m_line;  // one command under the root Block
    int32_t m_result;    // of the first Update
    // The whole log of that Update, in order. An empty list is a statement too: the command
    // reached no listener, as for an Asset without a name.
    Calls m_calls;
};

TEST(ScriptCommands, EachCommandMakesItsListenerCall) {
    // Several rows pin a choice or a conversion. srch=65535 arrives as h-1, the same sixteen bits
    // read as signed. The Transition mask has a bit per given field: x alone is 0x1, and the row
    // with the other thirteen is 0x3FFE. ActorSet works alike, so x, z and scale make 0x01 + 0x04
    // + 0x10 = 0x15. For Actor, second= names the actor when asset= is also there, and otherwise
    // stands as the asset. Stage picks among five calls by which of key, name and switch are
    // present.
    const CommandCase cases[] = {
        {"Asset name=title", 1, {"LoadAsset(title)"}},
        {"Asset name=-title", 1, {"ReleaseAsset(title)"}},
        {"Asset", 1, {}},
        {"Cg key=7 name=logo x=10 y=-20 r=0.5 g=0.25 b=0 a=0.75 srcx=1 srcy=2 srcw=-3 srch=65535 scalex=2 scaley=3 "
         "rot=90 parent=4 order=5",
         1,
         {"ShowPicture(7,logo,{x10 y-20 sx2 sy3 r0.5 g0.25 b0 a0.75 u1 v2 w-3 h-1 rot90 o5},4)"}},
        {"Cg key=1", 1, {"ShowPicture(1,null,{x0 y0 sx1 sy1 r1 g1 b1 a1 u0 v0 w0 h0 rot0 o0},0)"}},
        {"Cgt key=3 x=5", 1, {"Transition(3,0,{x5},0x1,0,0,null)"}},
        {"Cgt key=3 time=250 y=1 scalex=2 scaley=3 r=4 g=5 b=6 a=7 srcx=8 srcy=9 srcw=10 srch=11 rot=12 order=13 "
         "curve=2 loop=100 follow=hinata",
         1,
         {"Transition(3,250,{y1 sx2 sy3 r4 g5 b6 a7 u8 v9 w10 h11 rot12 o13},0x3FFE,2,100,hinata)"}},
        {"Fade time=500 a=1 r=0.5", 1, {"FadeScreen(500,1,0.5,0,0)"}},
        {"Actor actor=hinata action=walk asset=hinata_body folder=chr", 1, {"ActorAsset(hinata,walk,hinata_body,chr)"}},
        {"Actor actor=hinata action=load second=kaede asset=kaede_body", 1, {"ActorAsset(kaede,load,kaede_body,null)"}},
        {"Actor actor=hinata action=load second=kaede_body", 1, {"ActorAsset(hinata,load,kaede_body,null)"}},
        {"Actor actor=hinata target=kaede bone=hand", 1, {"ActorConnect(hinata,kaede,hand)"}},
        {"Actor actor=hinata action=run x=1 z=3 scale=2 flag=1 mode=abs", 1,
         {"ActorSet(hinata,run,1,0,3,0,2,0x15,1,abs)"}},
        {"Actor actor=hinata", 1, {"ActorSet(hinata,null,0,0,0,0,0,0x0,0,null)"}},
        {"Stage key=5", 1, {"StageRemove(5)"}},
        {"Stage key=5 switch=0", 1, {"StageSwitch(5,0)"}},
        {"Stage switch=1", 1, {"StageShowAll(1)"}},
        {"Stage", 1, {"StageClearAll()"}},
        {"Stage key=3 name=st01 light=lt01", 1, {"StageLoad(3,st01,lt01,1)"}},
        {"Stage key=3 name=st01 switch=0", 1, {"StageLoad(3,st01,null,0)"}},
        {"Event key=9 name=warp mode=start value=4 x=1 y=2 z=3", 1, {"Event(9,warp,start,4,1,2,3)"}},
        {"Camera name=cam clip=c01 near=1 far=100 fov=0.5 loop=1 start=30 mode=origin x=1 y=2 z=3 yaw=45", 1,
         {"PlayCamera(cam,c01,1,100,0.5,1,30,origin,1,2,3,45)"}},
        {"Light key=2 name=lights param=fade", 1, {"PlayLight(2,lights,fade)"}},
        {"Effect name=spark actor=hinata bone=hand x=1 y=2 z=3", 1, {"PlayEffect(spark,hinata,hand,1,2,3)"}},
        {"Sync frame=10", 5, {"WaitCameraFrame(10,-1)"}},
        {"Sync frame=10 value=2", 5, {"WaitCameraFrame(10,2)"}},
        {"Se key=4 name=hit", 1, {"StartSe(4,hit,1,0)"}},
        {"Se key=4 name=hit volume=0.5 value=2", 1, {"StartSe(4,hit,0.5,2)"}},
        {"Bgm name=title mode=loop time=300", 1, {"StartMusic(title,loop,1,300)"}},
        {"Stream name=wind volume=0.25 kind=3", 1, {"StartStream(wind,0.25,3)"}},
        {"Movie name=opening", 5, {"StartMovie(opening)"}},
        {"Child script=menu/sub", 6, {}},
        {"Window x=0 y=120", 1, {"SetWindow(0,120)"}},
        {"Slow", 1, {"SetSlow(0,0.0166666675)"}},
        {"Slow time=2000 scale=0.5", 1, {"SetSlow(2000,0.5)"}},
        {"Wait time=500", 2, {}},
    };
    for (const CommandCase& c : cases) {
        ScriptRun run(std::string("Block\n  ") + c.m_line + "\n");
        // Here 1 means the script ran to its end, 2 is Wait, 5 is Sync or Movie holding the
        // script, and 6 is Child. The streamed line names the failing row.
        EXPECT_EQ(run.Update(), c.m_result) << c.m_line;
        EXPECT_EQ(run.m_recorder.Take(), c.m_calls) << c.m_line;
    }
}

TEST(ScriptCommands, NullListenersMakeCommandsDoNothing) {
    // Compiled directly because ScriptRun would attach recorders, and this engine must have none.
    // The script holds picture, scene, sound and text commands, so each of these groups meets an
    // unset listener.
    std::vector<uint8_t> script = avstest::Compile(
        "Block\n  Asset name=a\n  Cg key=1\n    Cg key=2\n  Actor actor=x\n  Stage key=1\n  Se name=s\n"
        "  P voice=v\n    \"text\"\n  Window x=1\n  Slow\n");
    avs::ScriptEngine engine;
    engine.Reset();
    ASSERT_TRUE(engine.SetData(script.data(), uint32_t(script.size())));
    EXPECT_EQ(engine.Update(), 5);  // the paragraph still stops the frame
    EXPECT_EQ(engine.Update(), 1);
}

TEST(ScriptCommands, ChildNamesTheScriptToStartAndGoesOnAfterIt) {
    // Result 6 hands a name to the host while this script keeps its place, so the next Update
    // starts the Se that follows without a new SetData.
    ScriptRun run("Block\n  Child script=menu/sub\n  Se name=after\n");
    EXPECT_EQ(run.Update(), 6);
    EXPECT_STREQ(run.m_engine.GetNextScript(), "menu/sub");
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"StartSe(0,after,1,0)"}));

    ScriptRun missing("Block\n  Child\n");
    EXPECT_EQ(missing.Update(), 6);
    EXPECT_EQ(missing.m_engine.GetNextScript(), nullptr);
    EXPECT_EQ(missing.m_recorder.m_trace.m_reports, (Calls{"Missing(29,4)"}));
}

TEST(ScriptCommands, LaterPairWinsAndUnreadIdsAreReported) {
    // The single call carries key 2 and name b, the later of each pair. Id 99 is reported against
    // kind 25, which is Se, and the command still runs. Select ends the frame with 4 although it
    // holds no option.
    ScriptRun run("Block 0=1\n  Se key=1 key=2 99=5 name=a name=b\n  Label label=3 17=1\n  Select 4=x\n");
    EXPECT_EQ(run.Update(), 4);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"StartSe(2,b,1,0)"}));
    // Block, Select and Label read nothing and report nothing.
    EXPECT_EQ(run.m_recorder.m_trace.m_reports, (Calls{"Unrecognised(25,99)"}));
}

TEST(ScriptCommands, EmptyTextIsPresent) {
    // Presence decides, not length. An Asset without a name makes no call, while an empty name
    // makes LoadAsset. An empty second= likewise sends the Actor to ActorAsset, where actor= alone
    // would go to ActorSet.
    ScriptRun run("Block\n  Asset name=\"\"\n  Actor actor=a second=\"\"\n");
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"LoadAsset()", "ActorAsset(a,null,,null)"}));
    EXPECT_TRUE(run.m_recorder.m_trace.m_reports.empty());
}

TEST(ScriptCommands, DrawSyncHoldsDrawingAroundItsChildren) {
    // The two HoldDrawing calls must enclose those of the children, including the Stage reached
    // through an If that holds because $0 starts at 0. The Se directly below is refused, and the
    // block is walked within one Update.
    ScriptRun run(
        "Block\n"
        "  DrawSync 4=x\n"
        "    Cg key=1\n"
        "    Se name=refused\n"
        "    If $0 == 0\n"
        "      Stage key=2\n"
        "    Actor actor=a\n"
        "  Se name=after\n");
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_recorder.Take(),
              (Calls{"HoldDrawing(1)", "ShowPicture(1,null,{x0 y0 sx1 sy1 r1 g1 b1 a1 u0 v0 w0 h0 rot0 o0},0)",
                     "StageRemove(2)", "ActorSet(a,null,0,0,0,0,0,0x0,0,null)", "HoldDrawing(0)",
                     "StartSe(0,after,1,0)"}));
    ASSERT_EQ(run.m_recorder.m_trace.m_reports.size(), 2u);
    EXPECT_EQ(run.m_recorder.m_trace.m_reports[0], "Unrecognised(24,4)");
    // rfind with position 0 can match at the start alone, which makes it a prefix test. The offset
    // that follows depends on the script's byte layout and is left open; 24 and 25 are DrawSync
    // and Se.
    EXPECT_EQ(run.m_recorder.m_trace.m_reports[1].rfind("BadChild(24,25,", 0), 0u);
}

TEST(ScriptCommands, CgGroupsShowEveryPartAndRefuseOtherChildren) {
    // The outer Cg comes first, then its Cg children in source order; the refused Se between them
    // doesn't cut the group short. The checks compare the beginning of each call, so the parent
    // argument isn't covered here.
    ScriptRun run("Block\n  Cg key=1 name=frame\n    Cg key=2 parent=1\n    Se name=no\n    Cg key=3 parent=1\n");
    EXPECT_EQ(run.Update(), 1);
    Calls calls = run.m_recorder.Take();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].rfind("ShowPicture(1,frame,", 0), 0u);
    EXPECT_EQ(calls[1].rfind("ShowPicture(2,null,", 0), 0u);
    EXPECT_EQ(calls[2].rfind("ShowPicture(3,null,", 0), 0u);
    EXPECT_EQ(run.m_recorder.m_trace.m_reports.size(), 1u);
}

// Paragraphs. The smallest dialogue: a root Block at 0, a P at
// 12 with a voice, a marker at 32 and a Click at 40.
TEST(ScriptText, ParagraphWithVoiceAndClickWaitsForItsHosts) {
    // Voice, text and click wait go out together in the first Update. After that a busy text host
    // holds the script, then a busy sound host, and one more Update returns 5 for the end of the
    // paragraph before the last returns 1. The empty log at the end shows that none of those four
    // updates issued a call again.
    ScriptRun run("Block\n  P voice=v001\n    \"A line.\"\n    Click\n");
    EXPECT_EQ(run.Update(), 5);
    EXPECT_EQ(run.m_recorder.Take(),
              (Calls{"BeginParagraph()", "StartVoice(v001,0)", "ShowText(A line.,0,0)", "WaitClick()"}));
    run.m_recorder.m_text.m_busy = true;  // the click wait is open
    EXPECT_EQ(run.Update(), 5);
    run.m_recorder.m_text.m_busy = false;
    run.m_recorder.m_sound.m_busy = true;  // the voice still plays
    EXPECT_EQ(run.Update(), 5);
    run.m_recorder.m_sound.m_busy = false;
    EXPECT_EQ(run.Update(), 5);  // the end of the paragraph
    EXPECT_EQ(run.Update(), 1);
    EXPECT_TRUE(run.m_recorder.Take().empty());
}

TEST(ScriptText, TextsAndBreaksOfOneParagraphComeInOrder) {
    // With no Click, the sole stop of the first paragraph is its end, so its four calls share one
    // Update. The second Update begins the empty P and stops again, and the third moves on to the
    // Se.
    ScriptRun run("Block\n  P\n    \"first\"\n    Br\n    \"second\"\n  P\n  Se name=after\n");
    EXPECT_EQ(run.Update(), 5);
    EXPECT_EQ(run.m_recorder.Take(),
              (Calls{"BeginParagraph()", "ShowText(first,0,0)", "LineBreak()", "ShowText(second,0,0)"}));
    // A paragraph without children stops at itself and is not shown again.
    EXPECT_EQ(run.Update(), 5);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"BeginParagraph()"}));
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"StartSe(0,after,1,0)"}));
}

TEST(ScriptText, ParagraphRefusesOtherChildren) {
    // speaker and time belong to the P and reach the host with its text. The Se is refused, but
    // Wait is accepted inside a paragraph: the first Update stops with 2, the next with 5 at the
    // paragraph's end.
    ScriptRun run("Block\n  P speaker=#hinata time=40\n    Se name=no\n    \"text\"\n    Wait time=1\n");
    EXPECT_EQ(run.Update(), 2);
    // The hash of the name is cast to the signed value that the recorder prints with %d, which may
    // be negative.
    int32_t speaker = int32_t(vor::CalcNameHash("hinata"));
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"BeginParagraph()", avstest::Format("ShowText(text,40,%d)", speaker)}));
    EXPECT_EQ(run.m_recorder.m_trace.m_reports.size(), 1u);
    EXPECT_EQ(run.Update(), 5);
    EXPECT_EQ(run.Update(), 1);
}

TEST(ScriptText, HeadlineKeepsTheLastTextAndStrayTextsAreReported) {
    // Headline keeps its text in the engine instead of calling a listener, and the second text
    // replaces the first. Text straight under a Block is reported with the state name Run, and Br
    // there as kind 3 below kind 0.
    ScriptRun run("Block\n  Headline\n    \"Chapter 1\"\n    \"The Tumult\"\n  \"stray\"\n  Br\n");
    EXPECT_EQ(run.Update(), 1);
    EXPECT_STREQ(run.m_engine.GetHeadline(), "The Tumult");
    EXPECT_TRUE(run.m_recorder.Take().empty());  // a Br at block level is passed over
    ASSERT_EQ(run.m_recorder.m_trace.m_reports.size(), 2u);
    EXPECT_EQ(run.m_recorder.m_trace.m_reports[0], "StrayText(Run)");
    EXPECT_EQ(run.m_recorder.m_trace.m_reports[1].rfind("BadChild(0,3,", 0), 0u);
}

// Busy listeners.

TEST(ScriptBusy, AnyBusyHostHoldsTheScriptBeforeItWalks) {
    ScriptRun run("Block\n  Se name=a\n");
    // Pointers to the recorders' own flags, so the loop can raise one host at a time and lower it
    // before the next. The Se must not start in these four updates.
    bool* flags[] = {&run.m_recorder.m_text.m_busy, &run.m_recorder.m_image.m_busy, &run.m_recorder.m_sound.m_busy,
                     &run.m_recorder.m_scene.m_busy};
    for (bool* flag : flags) {
        *flag = true;
        EXPECT_EQ(run.Update(), 5);
        *flag = false;
    }
    EXPECT_TRUE(run.m_recorder.Take().empty());
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"StartSe(0,a,1,0)"}));
}

TEST(ScriptBusy, CommandsThatRetryAreIssuedAgainAndOthersAreNot) {
    struct Case {
        const char* m_line;
        bool m_scene;  // busy host: the 3D host, else the picture host
        // Calls expected for the command itself. 2 means it was sent once, making the host busy,
        // and again when the host was free; 1 means the walk went on past it.
        int32_t m_issues;
    };
    const Case cases[] = {
        {"Cg key=1", false, 2}, {"Asset name=a", false, 1}, {"Stage key=1", true, 2}, {"Camera name=c", true, 2},
        {"Light key=1", true, 2}, {"Actor actor=a", true, 1}, {"Event key=1", true, 1},
    };
    for (const Case& c : cases) {
        ScriptRun run(std::string("Block\n  ") + c.m_line + "\n  Se name=after\n");
        bool& busy = c.m_scene ? run.m_recorder.m_scene.m_busy : run.m_recorder.m_image.m_busy;
        (c.m_scene ? run.m_recorder.m_scene.m_busyAfterCall : run.m_recorder.m_image.m_busyAfterCall) = true;
        EXPECT_EQ(run.Update(), 5) << c.m_line;
        EXPECT_EQ(run.Update(), 5) << c.m_line;  // still loading
        // Both flags have to fall before the third Update. If m_busyAfterCall stayed up, a
        // repeated command would make its host busy again and the Update would return 5 instead of
        // 1.
        busy = false;
        (c.m_scene ? run.m_recorder.m_scene.m_busyAfterCall : run.m_recorder.m_image.m_busyAfterCall) = false;
        EXPECT_EQ(run.Update(), 1) << c.m_line;
        Calls calls = run.m_recorder.Take();
        ASSERT_EQ(calls.size(), size_t(c.m_issues) + 1) << c.m_line;
        EXPECT_EQ(calls.back(), "StartSe(0,after,1,0)") << c.m_line;
    }
}

TEST(ScriptBusy, MovieWaitsUntilTheSoundHostIsFree) {
    // StartMovie goes out in the first Update, and the sound host's busy flag then stands for the
    // running movie. A single StartMovie in the log shows that Movie, unlike Cg, isn't sent again
    // after the wait.
    ScriptRun run("Block\n  Movie name=op\n  Se name=after\n");
    EXPECT_EQ(run.Update(), 5);
    run.m_recorder.m_sound.m_busy = true;
    EXPECT_EQ(run.Update(), 5);
    EXPECT_EQ(run.Update(), 5);
    run.m_recorder.m_sound.m_busy = false;
    EXPECT_EQ(run.Update(), 1);
    EXPECT_EQ(run.m_recorder.Take(), (Calls{"StartMovie(op)", "StartSe(0,after,1,0)"}));
}

}  // namespace
