/*
 * Reads the workstation's ini file beside the program into a TLauncherConfiguration and makes sure
 * the installation's report folder exists. Keys that are missing leave the page addresses and the
 * module path at their defaults, and the rest empty. EnsureReportFolder takes the installation
 * folder that loading derives, so the configuration is loaded first.
 */
#include "Configuration.h"

#include "ClerkMessages.h"
#include "IniProfile.h"
#include "Paths.h"
#include "TextCase.h"

namespace {
constexpr const char* Section = "Servidor";
constexpr const char* DefaultChecagem = "http://127.0.0.1:8789/$/start/";
constexpr const char* DefaultPainel = "http://127.0.0.1:8789/?m=P";
constexpr const char* DefaultExeContabil = "C:\\Norvane\\Contabil\\Contabil.exe";
// Strips spaces and tabs at both ends; all-blank text gives empty. For example, "  Iniciar\t" has
// first 2 and last 8, so it keeps 7 characters: "Iniciar".
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
} // namespace

TLauncherConfiguration LoadLauncherConfiguration(const std::string& programPath) {
  using platform::IncludeTrailingBackslash;
  TLauncherConfiguration config;
  config.FLocalPath = platform::ExtractFilePath(programPath);
  const auto ini =
      platform::TIniProfile::Load(platform::JoinPath(config.FLocalPath, ConfigurationFileName));
  // The folder gets a trailing backslash, so file names can be appended directly.
  config.FRemotePath = IncludeTrailingBackslash(ini.ReadString(Section, "Local Exe", ""));
  // The pages open as configured: a backslash after an address would end up before the closing
  // quote of the browser's "%1" and escape it.
  config.wLocalChecagem = ini.ReadString(Section, "Checagem", DefaultChecagem);
  config.wLocalPainel = ini.ReadString(Section, "Painel", DefaultPainel);
  config.wExeContabil = ini.ReadString(Section, "Exe Contabi", DefaultExeContabil);
  config.FUrl = ini.ReadString(Section, "url", "");
  config.FPublicKeys = ini.ReadString(Section, "Chave Publica", "");
  config.FInstallation = ini.ReadString(Section, "Nome Instalacao", "");
  // Anything but "Iniciar" blocks: a misspelt value keeps today's behaviour.
  if (platform::SameTextIgnoringCase(Trimmed(ini.ReadString(Section, CentralFailureKey, "")),
                                     "Iniciar"))
    config.FOnCentralFailure = TCentralFailurePolicy::StartInstalled;
  return config;
}

void EnsureReportFolder(const std::string& localPath) {
  const std::string folder = localPath + ReportFolderName;
  if (platform::DirectoryExists(folder))
    return;
  // A create that fails is checked again, so a folder that exists by then anyway is no error.
  if (!platform::CreateDir(folder) && !platform::DirectoryExists(folder))
    throw ESaidToClerk("Não Criou o Diretório Relatorio. Contacte o Norvane.");
}
