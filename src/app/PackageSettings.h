#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the Windows package asks of Norvane.ini, apart from the system: the properties it passes,
// and the file's text with them applied.

// One key of section "Servidor"; no value: the key goes, so the launcher's default applies.
struct TSettingChange {
  std::string Key;
  std::optional<std::string> Value;
};

struct TPackageSettings {
  std::vector<TSettingChange> Changes;
  std::string PreviousFolder; // where an older package put the launcher; empty when unknown
};

// The package's call, one "PROPERTY=value|" per argument (the bar keeps a folder's final
// backslash from escaping the closing quote): URL, LOCALEXE, PUBLICKEY, CHECAGEM, PAINEL,
// INSTALLATIONNAME, CENTRALFAILURE and PREVIOUS. A property left out keeps its key; one given as
// blanks clears it. Nothing for a call the package does not make, or a value holding a line break.
std::optional<TPackageSettings> ParsePackageSettings(const std::vector<std::string>& arguments);

// The file (its bytes; empty for a new one) with the changes made, in its own encoding: UTF-16
// and UTF-8 stay so, and a file in the Western code page stays in it unless a new value has no
// place there (then it becomes UTF-16, which the profile functions read whole). A new file is
// UTF-16. Lines other than the changed ones stay byte for byte, as they were read.
std::string ApplySettingChanges(std::string_view file, const std::vector<TSettingChange>& changes);
