// The settings page (dictionary file and line numbers, kept in config.txt)
// and the about page's links.
#include <exception>

#include "classlib/IniFiles.h"
#include "classlib/Streams.h"
#include "classlib/SysUtils.h"
#include "classlib/controls/Dialogs.h"
#include "dict/AboutLinks.h"
#include "dict/DataFiles.h"
#include "dict/MainForm.h"
#include "platform/services/Shell.h"

void LoadSettings(THanakumoForm& form) {
  TIniFile ini(ConfigFileName);
  form.chkShowLineNumber->SetChecked(ini.ReadBool("Dictionary", "ShowLineNumber", true));
  if (!DictFileName.empty()) form.edtDictFileName->SetText(DictFileName);
}

namespace {

// The page's settings in config.txt; the dictionary's name only when asked.
void WriteSettings(THanakumoForm& form, bool withFileName) {
  TIniFile ini(ConfigFileName);
  ini.WriteBool("Dictionary", "ShowLineNumber", form.chkShowLineNumber->Checked());
  if (withFileName) ini.WriteString("Dictionary", "DictionaryFileName", form.edtDictFileName->Text());
  ini.UpdateFile();
}

// A message ended as the application's handler ends one, so another can
// follow it.
std::string Sentence(std::string message) {
  if (!message.empty() && message.back() > '.') message += '.';
  return message;
}

}  // namespace

void SaveSettings(THanakumoForm& form) { WriteSettings(form, true); }

void THanakumoForm::btnBrowseDictFileClick(TObject*) {
  if (dlgOpen1->Execute()) edtDictFileName->SetText(dlgOpen1->FileName);
}

void THanakumoForm::btnApplyClick(TObject*) {
  const std::string name = edtDictFileName->Text();
  const bool renamed = name != DictFileName;
  // The same name is read again while no dictionary is loaded: the one the
  // start could not read may be back.
  const bool reload = renamed || DictionaryText->empty();
  // A new name that cannot be opened as a dictionary (missing, a folder, a
  // FIFO, a device, a file we may not read), or a file that holds none
  // (empty, a program), is neither loaded nor saved: the next start would
  // fail on it. Its error names the file and the reason.
  std::shared_ptr<const WideString> text;
  std::exception_ptr refusal;
  if (reload) {
    try {
      text = std::make_shared<const WideString>(ReadDictionaryText(name));
    } catch (EDictionaryFileError& e) {
      if (!DictionaryText->empty()) e.SetMessage(e.Message() + "\r\nThe dictionary in use is kept.");
      refusal = std::current_exception();
    } catch (const Exception&) {
      refusal = std::current_exception();
    }
  }
  if (text) {
    FPendingDictFile = name;
    FPendingText = std::move(text);
    // A running scan keeps its text; the new one takes over when it ends.
    if (!FSearching) ReloadDictionary();
  }
  // What could be applied is applied before the save, so a config.txt we
  // may not write costs only the save. A refused name is not saved; the
  // check box is, beside the name saved before.
  std::string unsaved;
  try {
    WriteSettings(*this, !refusal || !renamed);
  } catch (const Exception& e) {
    unsaved = Sentence("The settings could not be saved: " + e.Message());
    if (renamed && !refusal) unsaved += "\r\nThe dictionary " + name + " is in use, but not kept for the next start.";
    if (!refusal) throw EIniFileException(unsaved);
  }
  if (!refusal) return;
  // Each failure is said: the refusal first, then the save's.
  try {
    std::rethrow_exception(refusal);
  } catch (Exception& e) {
    if (!unsaved.empty()) e.SetMessage(Sentence(e.Message()) + "\r\n" + unsaved);
    throw;
  }
}

void THanakumoForm::ReloadDictionary() {
  if (!FPendingText) return;
  DictionaryText = std::move(FPendingText);
  DictFileName = std::move(FPendingDictFile);
  FPendingText.reset();
  FPendingDictFile.clear();
}

namespace {

void OpenAddress(const std::string& address) {
  ShellExecuteA(nullptr, "open", address.c_str(), "", "", SW_SHOW);
}

}  // namespace

void THanakumoForm::lblEDICTLinkClick(TObject*) { OpenAddress(lblEDICTLink->Caption()); }
void THanakumoForm::lblMakerLinkClick(TObject*) { OpenAddress(lblMakerLink->Caption()); }
void THanakumoForm::lblDonateClick(TObject*) { OpenAddress(DonateAddress); }
