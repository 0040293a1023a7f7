#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "MainFormTestSupport.h"
#include "unicode/WideUnicode.h"
#include "classlib/IniFiles.h"
#include "classlib/controls/Dialogs.h"
#include "platform/drivers/headless/Headless.h"
#include "platform/services/MessageBox.h"
#include "tests/support/AsAnotherUser.h"
#include "tests/support/EditedSettingsFiles.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Apply clicked on the settings page, as a user does; the texts of the
// boxes it brought up.
std::vector<std::string> ClickApply(THanakumoForm* form) {
  if (form->plMain->ActivePage() != form->pageSettings) {
    form->imgSettingsClick(form->imgSettings);
    HeadlessPumpMessages();
  }
  RECT apply{};
  GetWindowRect(form->btnApply->Handle(), &apply);
  hk::ClearMessageBoxes();
  HeadlessAdvance(GetDoubleClickTime() + 1);  // a click of its own, no double click
  HeadlessClick((apply.left + apply.right) / 2, (apply.top + apply.bottom) / 2);
  HeadlessPumpMessages();
  std::vector<std::string> texts;
  for (const auto& box : hk::MessageBoxesShown()) texts.push_back(box.Text);
  return texts;
}

}  // namespace

TEST_F(MainFormTest, WithoutConfigLineNumbersAreOn) {
  EXPECT_TRUE(form->chkShowLineNumber->Checked());
}

TEST_F(MainFormTest, ApplyWithANewFileServesTheNextSearch) {
  const std::string other = TempFile("other.txt");
  std::ofstream(other, std::ios::binary) << "x /waterfall/\n";
  form->edtDictFileName->SetText(other);
  form->chkShowLineNumber->SetChecked(false);
  form->btnApplyClick(form->btnApply);
  EXPECT_EQ(DictFileName, other);
  Search(u"water");
  EXPECT_EQ(Items(form->lstSimiliarMatch), (std::vector<WideString>{u"waterfall"}));
  TIniFile ini(ConfigFileName);
  EXPECT_EQ(ini.ReadString("Dictionary", "DictionaryFileName", ""), other);
  EXPECT_FALSE(ini.ReadBool("Dictionary", "ShowLineNumber", true));
}

// Apply with a dictionary that cannot serve (missing, a folder, a link
// loop, a file that holds no dictionary) says so in a box naming the file
// and the reason, and keeps the dictionary in use; the check box is applied
// and saved all the same, beside the name saved before.
TEST_F(MainFormTest, ApplyRefusesADictionaryThatCannotServeAndSavesTheCheckBox) {
  namespace fs = std::filesystem;
  const std::string folder = TempFile("folder"), missing = TempFile("missing.txt"), loop = TempFile("loop-a"),
                    empty = TempFile("empty.txt");
  fs::create_directory(folder);
  fs::create_symlink("loop-b", loop);
  fs::create_symlink("loop-a", TempFile("loop-b"));
  std::ofstream(empty, std::ios::binary) << "";
  DictFileName = TempFile("old.txt");
  const std::string config = "[Dictionary]\r\nDictionaryFileName=" + DictFileName +
                             "\r\nShowLineNumber=1\r\n[Other]\r\nKeep=1\r\n";
  std::ofstream(ConfigFileName, std::ios::binary) << config;
  const std::string kept = ".\r\nThe dictionary in use is kept.";
  const struct {
    std::string Name, Says;
  } cases[] = {
      {missing, "Cannot open file \"" + missing + "\". No such file or directory."},
      {folder, "Cannot open file \"" + folder + "\". Is a directory."},
      {loop, "Cannot open file \"" + loop + "\". Too many levels of symbolic links."},
      {empty, "The dictionary file " + empty + " holds no entry" + kept},
      {"/bin/ls", "The dictionary file /bin/ls is not a UTF-8 text file" + kept},
  };
  bool numbers = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    numbers = !numbers;
    form->edtDictFileName->SetText(c.Name);
    form->chkShowLineNumber->SetChecked(numbers);
    EXPECT_EQ(ClickApply(form), std::vector<std::string>{c.Says});
    EXPECT_EQ(*DictionaryText, kTestDictionary);
    EXPECT_EQ(DictFileName, TempFile("old.txt"));
    EXPECT_EQ(form->chkShowLineNumber->Checked(), numbers);
    EXPECT_EQ(form->edtDictFileName->Text(), c.Name);
    std::string expected = config;
    expected.replace(expected.find("ShowLineNumber=1"), 16, numbers ? "ShowLineNumber=1" : "ShowLineNumber=0");
    EXPECT_EQ(ReadAll(ConfigFileName), expected);
  }
  Search(u"water");
  EXPECT_EQ(form->ExactCount(), 4);
}

// A config.txt that cannot be written (a folder in its place, which root
// cannot write either) costs only the save: Apply applies what it can and
// says each failure. A new dictionary serves the next search and the box
// says the settings were not saved; a refused name is said as refused,
// then the save's failure.
TEST_F(MainFormTest, ApplyWithAConfigThatCannotBeWrittenAppliesWhatItCanAndSaysEachFailure) {
  const std::string good = TempFile("other.txt"), empty = TempFile("empty.txt"), latin1 = TempFile("latin1.txt");
  std::ofstream(good, std::ios::binary) << "x /waterfall/\n";
  std::ofstream(empty, std::ios::binary) << "";
  std::ofstream(latin1, std::ios::binary) << "x /caf\xE9 au lait/\n";
  std::filesystem::create_directory(ConfigFileName);
  const std::string unsaved = "The settings could not be saved: Unable to write to " + ConfigFileName + ".";
  const std::string kept = ".\r\nThe dictionary in use is kept.\r\n";
  const struct {
    std::string Name, Says;
    const char16_t* Text;
  } cases[] = {
      {empty, "The dictionary file " + empty + " holds no entry" + kept + unsaved, kTestDictionary},
      {latin1, "The dictionary file " + latin1 + " is not a UTF-8 text file" + kept + unsaved, kTestDictionary},
      {good, unsaved + "\r\nThe dictionary " + good + " is in use, but not kept for the next start.",
       u"x /waterfall/\r\n"},
      {good, unsaved, u"x /waterfall/\r\n"},  // nothing new but the check box
  };
  bool numbers = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Says);
    numbers = !numbers;
    form->edtDictFileName->SetText(c.Name);
    form->chkShowLineNumber->SetChecked(numbers);
    EXPECT_EQ(ClickApply(form), std::vector<std::string>{c.Says});
    EXPECT_EQ(*DictionaryText, c.Text);
    EXPECT_EQ(form->chkShowLineNumber->Checked(), numbers);
  }
  EXPECT_EQ(DictFileName, good);
  Search(u"water");
  EXPECT_EQ(Items(form->lstSimiliarMatch), (std::vector<WideString>{u"waterfall"}));
  EXPECT_TRUE(std::filesystem::is_empty(ConfigFileName));
}

// A dictionary with a damaged byte (a Latin-1 letter typed into a gloss) is
// taken, and finds what the whole one finds: the damage is one U+FFFD.
TEST_F(MainFormTest, ApplyTakesADictionaryWithADamagedByte) {
  const std::string whole = WideToUTF8(kTestDictionary);
  const size_t japan = whole.find("Japan/");
  ASSERT_NE(japan, std::string::npos);
  const std::string damaged = TempFile("damaged.txt");
  std::ofstream(damaged, std::ios::binary) << whole.substr(0, japan) + "Jap\xE9n/" + whole.substr(japan + 6);
  const WideString queries[] = {u"water", u"日本", u"Jap"};
  auto found = [&] {
    std::vector<std::pair<std::vector<WideString>, std::vector<WideString>>> lists;
    for (const WideString& query : queries) {
      Search(query);
      lists.emplace_back(Items(form->lstExactMatch), Items(form->lstSimiliarMatch));
    }
    return lists;
  };
  const auto before = found();
  form->edtDictFileName->SetText(damaged);
  form->btnApplyClick(form->btnApply);
  EXPECT_EQ(DictFileName, damaged);
  const auto after = found();
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2].second, std::vector<WideString>{u"Jap\uFFFDn"});
}

// With no dictionary loaded (the start could not read it) a search finds
// nothing, and Apply reads the file again even by the same name, which may
// be back by now.
TEST_F(MainFormTest, WithoutADictionarySearchesFindNothingAndApplyReadsTheNameAgain) {
  const std::string back = TempFile("back.txt");
  DictionaryText = std::make_shared<const WideString>();
  DictFileName = back;
  Search(u"water");
  EXPECT_EQ(form->ExactCount() + form->SimiliarCount(), 0);
  EXPECT_FALSE(form->Searching());
  // Still gone: said, and the check box is saved with the name as it was.
  form->edtDictFileName->SetText(back);
  form->chkShowLineNumber->SetChecked(false);
  EXPECT_THROW(form->btnApplyClick(form->btnApply), EFOpenError);
  EXPECT_FALSE(TIniFile(ConfigFileName).ReadBool("Dictionary", "ShowLineNumber", true));
  EXPECT_EQ(TIniFile(ConfigFileName).ReadString("Dictionary", "DictionaryFileName", ""), back);
  std::ofstream(back, std::ios::binary) << "x /waterfall/\n";
  form->btnApplyClick(form->btnApply);
  Search(u"water");
  EXPECT_EQ(Items(form->lstSimiliarMatch), (std::vector<WideString>{u"waterfall"}));
}

TEST_F(MainFormTest, ApplySavesThroughALinkAndKeepsAReadOnlyConfig) {
  namespace fs = std::filesystem;
  const std::string real = TempFile("real.txt");
  TIniFile(ConfigFileName).WriteString("Other", "Keep", "1");
  fs::rename(ConfigFileName, real);
  fs::create_symlink(real, ConfigFileName);
  form->chkShowLineNumber->SetChecked(false);
  form->btnApplyClick(form->btnApply);
  EXPECT_TRUE(fs::is_symlink(ConfigFileName));
  EXPECT_FALSE(TIniFile(real).ReadBool("Dictionary", "ShowLineNumber", true));
  // Read-only, and Apply by a user who may not write it.
  fs::remove(ConfigFileName);
  fs::copy_file(real, ConfigFileName);
  const std::string before = ReadAll(ConfigFileName);
  ASSERT_EQ(chmod(ConfigFileName.c_str(), 0444), 0);
  ASSERT_EQ(chmod(fs::path(ConfigFileName).parent_path().c_str(), 0777), 0);
  const int code = hktest::RunAsNobody([&] {
    form->chkShowLineNumber->SetChecked(true);
    try {
      form->btnApplyClick(form->btnApply);
    } catch (const EIniFileException& e) {
      return e.Message() == "The settings could not be saved: Unable to write to " + ConfigFileName + "." ? 0 : 1;
    }
    return 2;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadAll(ConfigFileName), before);
}

TEST_F(MainFormTest, ApplyDuringASearchWaitsForItsEnd) {
  const std::string other = TempFile("other.txt");
  std::ofstream(other, std::ios::binary) << "x /waterfall/\n";
  form->edtDictFileName->SetText(other);
  bool applied = false;
  auto classify = SearchEngine->OnMatch;
  SearchEngine->OnMatch = [&](int64_t start, int64_t stop) {
    if (!applied) {
      applied = true;
      form->btnApplyClick(form->btnApply);
      EXPECT_EQ(*DictionaryText, kTestDictionary);  // the running scan keeps its text
    }
    classify(start, stop);
  };
  Search(u"water");
  EXPECT_EQ(form->ExactCount(), 4);
  EXPECT_EQ(*DictionaryText, u"x /waterfall/\r\n");
  EXPECT_EQ(DictFileName, other);
}

// A config.txt saved by an editor (a byte-order mark, CR or mixed line
// ends) reads as written, and Apply's save keeps one [Dictionary] section.
TEST_F(MainFormTest, AnEditedConfigReadsAsWrittenAndKeepsOneSection) {
  const std::string common = TempFile("common.txt");
  std::ofstream(common, std::ios::binary) << "x /waterfall/\n";
  for (const auto& file :
       hktest::EditedSettingsFiles({"[Dictionary]", "DictionaryFileName=" + common, "ShowLineNumber=0"})) {
    SCOPED_TRACE(file.What);
    std::ofstream(ConfigFileName, std::ios::binary) << file.Bytes;
    form->chkShowLineNumber->SetChecked(true);
    LoadDictionary();
    LoadSettings(*form);
    EXPECT_EQ(DictFileName, common);
    EXPECT_EQ(*DictionaryText, u"x /waterfall/\r\n");
    EXPECT_FALSE(form->chkShowLineNumber->Checked());
    EXPECT_EQ(form->edtDictFileName->Text(), common);
    form->chkShowLineNumber->SetChecked(true);
    form->btnApplyClick(form->btnApply);
    const std::string saved = ReadAll(ConfigFileName);
    EXPECT_EQ(saved.find("[Dictionary]"), saved.rfind("[Dictionary]")) << saved;
    EXPECT_EQ(saved.compare(0, 3, hktest::kUtf8Bom) == 0, file.Marked);
    EXPECT_TRUE(TIniFile(ConfigFileName).ReadBool("Dictionary", "ShowLineNumber", false));
    EXPECT_EQ(TIniFile(ConfigFileName).ReadString("Dictionary", "DictionaryFileName", ""), common);
  }
}

TEST_F(MainFormTest, ConfigRoundTrip) {
  form->edtDictFileName->SetText("/some/where/dict.txt");
  form->chkShowLineNumber->SetChecked(false);
  SaveSettings(*form);
  form->chkShowLineNumber->SetChecked(true);
  DictFileName = "/some/where/dict.txt";
  LoadSettings(*form);
  EXPECT_FALSE(form->chkShowLineNumber->Checked());
  EXPECT_EQ(form->edtDictFileName->Text(), "/some/where/dict.txt");
}

TEST_F(MainFormTest, BrowseOnlyFillsTheEdit) {
  const std::string chosen = TempFile("chosen.txt");
  std::ofstream(chosen, std::ios::binary) << "y /z/\n";
  hk::SetOpenDialogAnswerer([&](TOpenDialog& dialog) {
    EXPECT_EQ(dialog.Filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*");
    dialog.FileName = chosen;
    return true;
  });
  form->btnBrowseDictFileClick(form->btnBrowseDictFile);
  hk::SetOpenDialogAnswerer(nullptr);
  EXPECT_EQ(form->edtDictFileName->Text(), chosen);
  EXPECT_EQ(*DictionaryText, kTestDictionary);
  EXPECT_FALSE(std::filesystem::exists(ConfigFileName));
}
