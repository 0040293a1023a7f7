// The settings dialog: what it shows, the refresh field's rule, the opacity
// preview, Cancel, and OK applying each setting.
#include "CardTestSupport.h"

#include "card/Autostart.h"

#include <sys/stat.h>

namespace {

// Helpers shared by every test here: StartAndOpen brings the card up from a written config and
// opens its settings dialog, and LeaveRefreshField triggers the refresh field's exit check.
class SettingsDialogTest : public CardTest {
 public:
  void StartAndOpen(const std::map<std::string, std::string>& keys = {}) {
    WriteConfig(keys);
    Start();
    // Settings1 is the card's menu item that opens the dialog; the tests reopen it the same way
    // after each OK or close.
    card->Settings1->Click();
    ASSERT_TRUE(settings->Visible());
  }
  // Leaves the refresh field for the next control, as Tab would.
  void LeaveRefreshField(const std::string& text) {
    settings->edtRefreshTime->SetFocus();
    settings->edtRefreshTime->SetText(text);
    // Moving the focus to cbbResizeFrom is what triggers the field's exit check; the pump then
    // delivers the focus messages and any refusal box.
    settings->cbbResizeFrom->SetFocus();
    HeadlessPumpMessages();
  }
};

TEST_F(SettingsDialogTest, TheDialogStaysAboveTheCardThroughARefresh) {
  StartAndOpen();
  // Finds the top-level window under the dialog's centre, so if the card covered the dialog this
  // would return the card's handle instead.
  auto onTop = [&] {
    RECT r{};
    GetWindowRect(settings->Handle(), &r);
    HWND at = WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return at ? GetAncestor(at, GA_ROOT) : nullptr;
  };
  EXPECT_EQ(onTop(), settings->Handle()) << "the dialog opened behind the card";
  card->RefreshCard();
  EXPECT_EQ(onTop(), settings->Handle()) << "a refresh raised the card above the dialog";
  // The card owns the dialog, which is what keeps an owned window above its owner when a refresh
  // raises the card.
  EXPECT_EQ(GetWindow(settings->Handle(), GW_OWNER), card->Handle());
}

TEST_F(SettingsDialogTest, AfterTheFirstStartItShowsTheDefaults) {
  // Only the dictionary name is written, so every other field must show its built-in default.
  WriteFile("config.ini", "[Card]\nDictionaryFileName=" + Path("dict.txt") + "\n");
  Start();
  card->Settings1->Click();
  EXPECT_EQ(settings->Caption(), "Card Settings");
  EXPECT_EQ(settings->edtDictFileName->Text(), Path("dict.txt"));
  EXPECT_EQ(settings->edtRefreshTime->Text(), "15");
  EXPECT_EQ(settings->cbbResizeFrom->ItemIndex(), 0);
  EXPECT_EQ(settings->cbbResizeFrom->Text(), "Center");
  EXPECT_EQ(settings->trkTransparency->Position(), 100);
  EXPECT_FALSE(settings->chkLock->Checked());
  EXPECT_TRUE(settings->chkAutoStop->Checked());
  EXPECT_TRUE(settings->chkStart->Checked());
  EXPECT_EQ(GetWindowLongA(settings->trkTransparency->Handle(), GWL_STYLE) & TBS_ENABLESELRANGE, 0);
}

TEST_F(SettingsDialogTest, RefreshFieldRule) {
  StartAndOpen();
  // Each string must be refused: empty, zero, signs, spaces and non-digits, too large for 32 bits,
  // and minute counts whose millisecond value overflows. For example, 35792 × 60000 =
  // 2,147,520,000 exceeds 2,147,483,647, and 71583 × 60000 passes 2^32.
  for (const char* bad : {"", "0", "00", "1a", "-1", "+1", " 1", "1 ", "2147483648", "99999999999", "71583", "35792"}) {
    hk::ClearMessageBoxes();
    LeaveRefreshField(bad);
    ASSERT_EQ(BoxTexts().size(), 1u) << '"' << bad << '"';
    EXPECT_EQ(BoxTexts()[0], "Please enter valid number");
    EXPECT_EQ(hk::MessageBoxesShown()[0].Caption, "Error");
    // After a refusal the focus goes back to the field, so the user cannot leave it holding a bad
    // value.
    EXPECT_EQ(GetFocus(), settings->edtRefreshTime->Handle()) << bad;  // back to the field
  }
  // Leading zeros are accepted, and 35791 is the largest count that passes, since 35791 × 60000 =
  // 2,147,460,000 is still within 2,147,483,647.
  for (const char* good : {"007", "1", "35791"}) {
    hk::ClearMessageBoxes();
    LeaveRefreshField(good);
    EXPECT_TRUE(BoxTexts().empty()) << good;
  }
  uint32_t minutes = 0;
  ASSERT_TRUE(ParseRefreshMinutes("007", minutes));
  EXPECT_EQ(minutes, 7u);
  settings->edtRefreshTime->SetText("007");
  settings->btnOK->Click();
  // The field is in minutes and the timer in milliseconds: "007" parses to 7, giving 7 × 60000 =
  // 420000.
  EXPECT_EQ(card->tmrRefresh->Interval(), 7u * 60000u);
  EXPECT_FALSE(settings->Visible());
  card->Settings1->Click();
  settings->edtRefreshTime->SetText("35791");
  settings->btnOK->Click();
  EXPECT_EQ(card->tmrRefresh->Interval(), 35791u * 60000u);
  EXPECT_LE(card->tmrRefresh->Interval(), 2147483647u);  // what config.ini reads back
}

TEST_F(SettingsDialogTest, OkWithARefusedPeriodAppliesNothing) {
  StartAndOpen();
  const int updates = ImageUpdates();
  settings->trkTransparency->SetPosition(200);
  settings->chkLock->SetChecked(true);
  settings->edtRefreshTime->SetFocus();
  settings->edtRefreshTime->SetText("0");
  hk::ClearMessageBoxes();
  HeadlessKeyPress(VK_RETURN);  // Enter presses OK while the field has the focus
  HeadlessPumpMessages();
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], "Please enter valid number");
  EXPECT_TRUE(settings->Visible());
  // The slider moved to 200 and Lock was checked, yet Alpha and the menu stay as they were, so a
  // refused period stops OK before any setting is applied.
  EXPECT_EQ(Alpha, 100);
  EXPECT_FALSE(card->Lock1->Checked());
  // 900000 = 15 × 60000, the default period, left untouched.
  EXPECT_EQ(card->tmrRefresh->Interval(), 900000u);
  EXPECT_EQ(ImageUpdates(), updates);
  EXPECT_EQ(GetFocus(), settings->edtRefreshTime->Handle());
}

TEST_F(SettingsDialogTest, PreviewCancelAndOk) {
  StartAndOpen();
  settings->trkTransparency->SetPosition(200);
  EXPECT_EQ(CardOpacity(), 200);  // at once, exactly the position
  // btnClose acts as Cancel: it hides the dialog and puts the previewed opacity back to the saved
  // Alpha.
  settings->btnClose->Click();
  EXPECT_FALSE(settings->Visible());
  EXPECT_EQ(CardOpacity(), 100);
  EXPECT_EQ(Alpha, 100);
  card->Settings1->Click();
  settings->trkTransparency->SetPosition(180);
  settings->btnOK->Click();
  EXPECT_EQ(Alpha, 180);
  EXPECT_EQ(CardOpacity(), 179);  // the new card's fade-in ends one below
  // The close box neither applies nor reloads: the preview stays.
  card->Settings1->Click();
  settings->trkTransparency->SetPosition(90);
  SendMessageA(settings->Handle(), WM_CLOSE, 0, 0);
  HeadlessPumpMessages();
  EXPECT_FALSE(settings->Visible());
  // The card keeps showing the previewed 90 while the saved Alpha is still 180.
  EXPECT_EQ(CardOpacity(), 90);
  EXPECT_EQ(Alpha, 180);
}

TEST_F(SettingsDialogTest, OkAppliesEverySetting) {
  // The other dictionary holds one entry, so after OK the card's headword must come from it.
  WriteFile("other.txt", "木 [き] /(n) tree/\n");
  StartAndOpen();
  const int updates = ImageUpdates();
  settings->edtDictFileName->SetText(Path("other.txt"));
  settings->edtRefreshTime->SetText("2");
  settings->cbbResizeFrom->SetItemIndex(4);
  settings->trkTransparency->SetPosition(150);
  settings->chkLock->SetChecked(true);
  settings->chkAutoStop->SetChecked(false);
  settings->chkStart->SetChecked(false);
  WriteAutostartValue();
  // A minute passes under the old period before OK. If OK kept the old start time, 60 s plus the
  // 119 s below would already pass the new 120 s period and refresh early.
  HeadlessAdvance(60000);
  settings->btnOK->Click();
  EXPECT_FALSE(settings->Visible());
  EXPECT_EQ(DictFileName, Path("other.txt"));
  EXPECT_EQ(card->Headword(), u"木");
  EXPECT_EQ(card->tmrRefresh->Interval(), 120000u);
  EXPECT_EQ(ResizingFrom, 4);
  // ResizingFrom index 4 is mirrored in the card's menu as BottomRight1, with Center1 cleared.
  EXPECT_TRUE(card->BottomRight1->Checked());
  EXPECT_FALSE(card->Center1->Checked());
  EXPECT_EQ(Alpha, 150);
  EXPECT_TRUE(card->Lock1->Checked());
  // Lock makes the card window let clicks pass through.
  EXPECT_NE(GetWindowLongA(CardWindow(), GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0);
  EXPECT_FALSE(AutoStopRefresh);
  // An entry is written before OK, so this empty result shows that OK with chkStart cleared
  // removed it.
  EXPECT_EQ(AutostartEntry(), "");
  // OK redraws the card exactly once.
  EXPECT_EQ(ImageUpdates(), updates + 1);
  // A full new period started at OK.
  HeadlessAdvance(119000);
  EXPECT_EQ(ImageUpdates(), updates + 1);
  HeadlessAdvance(2000);
  // 119 + 2 = 121 s passes the 120 s period once, counted from OK.
  EXPECT_EQ(ImageUpdates(), updates + 2);
  card->Settings1->Click();
  EXPECT_FALSE(settings->chkStart->Checked());
  EXPECT_EQ(settings->edtRefreshTime->Text(), "2");
  EXPECT_EQ(settings->cbbResizeFrom->ItemIndex(), 4);
  EXPECT_TRUE(settings->chkLock->Checked());
}

TEST_F(SettingsDialogTest, OkWhileDisabledShowsTheCardAndRestartsTheTimer) {
  // 60000 ms is one minute, so the field opens showing "1".
  StartAndOpen({{"RefreshTime", "60000"}});
  card->Disable1->Click();
  ASSERT_FALSE(IsWindowVisible(CardWindow()));
  settings->edtRefreshTime->SetText("1");
  settings->btnOK->Click();
  EXPECT_TRUE(IsWindowVisible(CardWindow()));
  // OK shows the hidden card again but leaves Disable1 checked.
  EXPECT_TRUE(card->Disable1->Checked());
  const int updates = ImageUpdates();
  HeadlessAdvance(61000);
  // The one-minute timer was restarted at OK and fires once in 61 s.
  EXPECT_EQ(ImageUpdates(), updates + 1);
}

// OK reads a new dictionary name before it applies anything: every file
// that cannot serve as the dictionary is said in the "Error" box, and the
// dialog stays open with the name in its field and the focus on it. Nothing
// changes: the dictionary in use, the other settings, the card, config.ini.
TEST_F(SettingsDialogTest, OkWithADictionaryThatCannotServeSaysSoAndChangesNothing) {
  namespace fs = std::filesystem;
  fs::create_directory(Path("folder"));
  // The two links point at each other, so opening either fails with too many levels of links.
  fs::create_symlink("loop-b", Path("loop-a"));
  fs::create_symlink("loop-a", Path("loop-b"));
  fs::create_symlink("gone.txt", Path("dangling"));
  // For the fifo and /dev/null the expected text after the name is empty, so only the common
  // prefix and suffix are checked.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  WriteFile("empty.txt", "");
  // A byte-order mark followed only by whitespace and line breaks counts as holding no entry.
  WriteFile("blank.txt", "\xEF\xBB\xBF \r\n\t\n");
  WriteFile("ls", kProgramBytes);
  WriteFile("photo.png", kImageBytes);
  WriteFile("latin1.txt", "caf\xE9 /caf\xE9/\nna\xEFve /na\xEFve/\n");
  const std::string cannotOpen = " cannot be read:\r\nCannot open file \"";
  const struct {
    std::string Name, Says;
  } cases[] = {
      {Path("missing.txt"), cannotOpen + Path("missing.txt") + "\". No such file or directory"},
      {Path("folder"), cannotOpen + Path("folder") + "\". Is a directory"},
      {Path("loop-a"), cannotOpen + Path("loop-a") + "\". Too many levels of symbolic links"},
      {Path("dangling"), cannotOpen + Path("dangling") + "\". No such file or directory"},
      {Path("dict.txt/x"), cannotOpen + Path("dict.txt/x") + "\". Not a directory"},
      {"", cannotOpen + "\". No such file or directory"},
      {Path("fifo"), ""},
      {"/dev/null", ""},
      {Path("empty.txt"), " holds no entry."},
      {Path("blank.txt"), " holds no entry."},
      {Path("ls"), " is not a UTF-8 text file."},
      {Path("photo.png"), " is not a UTF-8 text file."},
      {Path("latin1.txt"), " is not a UTF-8 text file."},
  };
  StartAndOpen();
  const std::string config = ReadFile("config.ini");
  const int updates = ImageUpdates();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    card->Settings1->Click();
    settings->edtDictFileName->SetText(c.Name);
    settings->trkTransparency->SetPosition(200);
    settings->chkLock->SetChecked(true);
    hk::ClearMessageBoxes();
    settings->btnOK->Click();
    HeadlessPumpMessages();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(hk::MessageBoxesShown()[0].Caption, "Error");
    const std::string text = BoxTexts()[0];
    // rfind at position 0 returning 0 means the message starts with this text.
    EXPECT_EQ(text.rfind("The dictionary file " + c.Name + c.Says, 0), 0u) << text;
    // The suffix checked is 32 characters long: a CR LF plus the 30-character closing sentence.
    EXPECT_TRUE(text.size() > 32 && text.compare(text.size() - 32, 32, "\r\nThe dictionary in use is kept.") == 0)
        << text;
    EXPECT_TRUE(settings->Visible());
    EXPECT_EQ(settings->edtDictFileName->Text(), c.Name);
    EXPECT_EQ(GetFocus(), settings->edtDictFileName->Handle());
    EXPECT_EQ(DictFileName, Path("dict.txt"));
    // The dictionary still holds the 2 lines it was loaded with, so nothing was reloaded.
    EXPECT_EQ(DictionaryLines->Count(), 2);
    EXPECT_EQ(Alpha, 100);
    EXPECT_FALSE(card->Lock1->Checked());
    EXPECT_EQ(ImageUpdates(), updates);
    EXPECT_EQ(ReadFile("config.ini"), config);
    // Closing undoes the opacity preview before the next case reopens the dialog.
    settings->btnClose->Click();
  }
  // The field set back to the dictionary in use, OK applies the rest.
  card->Settings1->Click();
  settings->trkTransparency->SetPosition(200);
  hk::ClearMessageBoxes();
  settings->btnOK->Click();
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(settings->Visible());
  EXPECT_EQ(Alpha, 200);
  Finish();  // the exit saves the dictionary in use
  EXPECT_EQ(TIniFile(Path("config.ini")).ReadString("Card", "DictionaryFileName", ""), Path("dict.txt"));
}

TEST_F(SettingsDialogTest, ARefreshLeavesTheFocusInTheDialog) {
  StartAndOpen({{"RefreshTime", "60000"}});
  settings->edtRefreshTime->SetFocus();
  settings->edtRefreshTime->SetText("abc");  // not yet checked: the field keeps the focus
  hk::ClearMessageBoxes();
  const int updates = ImageUpdates();
  // 61 s passes the one-minute period, so a refresh happens while the field holds unchecked text.
  HeadlessAdvance(61000);
  EXPECT_EQ(ImageUpdates(), updates + 1);
  EXPECT_TRUE(IsWindowVisible(CardWindow()));
  EXPECT_EQ(GetFocus(), settings->edtRefreshTime->Handle());
  // The refresh must not activate the card; the dialog stays active and its field keeps the focus.
  EXPECT_EQ(GetActiveWindow(), settings->Handle());
  EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace

namespace {

TEST_F(SettingsDialogTest, AnUntouchedPeriodUnderAMinuteIsKept) {
  StartAndOpen({{"RefreshTime", "30000"}});
  // 30000 ms is under a minute, and dividing by 60000 shows it as "0".
  EXPECT_EQ(settings->edtRefreshTime->Text(), "0");
  hk::ClearMessageBoxes();
  // Only the opacity moved; the field was passed through, never edited.
  settings->edtRefreshTime->SetFocus();
  settings->trkTransparency->SetFocus();
  HeadlessPumpMessages();
  settings->trkTransparency->SetPosition(150);
  settings->btnOK->Click();
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(settings->Visible());
  // Since the field was never edited, OK keeps 30000 rather than turning the shown "0" into a
  // period.
  EXPECT_EQ(card->tmrRefresh->Interval(), 30000u);
  EXPECT_EQ(Alpha, 150);
  Finish();
  EXPECT_NE(ReadFile("config.ini").find("RefreshTime=30000"), std::string::npos) << ReadFile("config.ini");
  // Edited, the field's rule holds again.
  Start();
  card->Settings1->Click();
  // "00" was typed, so it is checked again and refused like any zero.
  settings->edtRefreshTime->SetText("00");
  settings->btnOK->Click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please enter valid number"});
  EXPECT_TRUE(settings->Visible());
  settings->edtRefreshTime->SetText("3");
  settings->btnOK->Click();
  EXPECT_EQ(card->tmrRefresh->Interval(), 180000u);
}

// A box on the screen takes the focus from the field while it is up, as a
// real one does: the refusal must not start the field's own check.
class RefusalBoxTest : public SettingsDialogTest {
 public:
  // Message boxes are answered by a real popup owned by the dialog that takes the focus and is
  // then destroyed, so the field loses and regains the focus during each refusal.
  void SetUp() override {
    SettingsDialogTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "HkTestBox";
    RegisterClassA(&wc);
    hk::SetMessageBoxAnswerer([this](const hk::MessageBoxRecord&) {
      HWND box = CreateWindowExA(0, "HkTestBox", "Error", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20, settings->Handle(),
                                 nullptr, nullptr, nullptr);
      SetFocus(box);
      HeadlessPumpMessages();
      DestroyWindow(box);
      return IDOK;
    });
  }
  void TearDown() override {
    // Clears the answerer so later tests get the default box handling.
    hk::SetMessageBoxAnswerer(nullptr);
    SettingsDialogTest::TearDown();
  }
};

TEST_F(RefusalBoxTest, EnterWithZeroGivesOneBoxAndTheDialogGoesOn) {
  StartAndOpen();
  settings->edtRefreshTime->SetFocus();
  settings->edtRefreshTime->SetText("0");
  hk::ClearMessageBoxes();
  HeadlessKeyPress(VK_RETURN);
  HeadlessPumpMessages();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please enter valid number"});
  EXPECT_EQ(GetFocus(), settings->edtRefreshTime->Handle());
  // A second Return is one more refusal, one more box.
  hk::ClearMessageBoxes();
  HeadlessKeyPress(VK_RETURN);
  HeadlessPumpMessages();
  // The focus the popup took did not start the field's exit check, so one Return gives exactly one
  // box.
  EXPECT_EQ(BoxTexts().size(), 1u);
  // Tab away: the field's own check, once.
  hk::ClearMessageBoxes();
  settings->cbbResizeFrom->SetFocus();
  HeadlessPumpMessages();
  // Leaving the field for real runs its own check once and returns the focus to it.
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(GetFocus(), settings->edtRefreshTime->Handle());
  // Still usable: a good value and Return apply it.
  hk::ClearMessageBoxes();
  settings->edtRefreshTime->SetText("4");
  HeadlessKeyPress(VK_RETURN);
  HeadlessPumpMessages();
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(settings->Visible());
  // The accepted "4" becomes 4 × 60000 = 240000 ms.
  EXPECT_EQ(card->tmrRefresh->Interval(), 240000u);
}

}  // namespace
