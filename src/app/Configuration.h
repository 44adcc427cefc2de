#pragma once
#include "NorvaneVersion.h"

#include <string>

inline constexpr const char* ApplicationTitle = "Norvane - Marund";
inline constexpr const char* StartupCaption = "Norvane Aldeno [" NORVANE_SUITE_VERSION "]";
inline constexpr const char* ConfigurationFileName = "Norvane.ini";
inline constexpr const char* ReportFolderName = "Relatorio";

// IT's choice for a clinic whose central installation cannot be reached or verified: no module
// starts ("Bloquear", the default), or an installed copy that was verified starts with a warning
// ("Iniciar").
enum class TCentralFailurePolicy { Block, StartInstalled };
inline constexpr const char* CentralFailureKey = "Falha Central";

// What the workstation's Norvane.ini says, as the window keeps it.
struct TLauncherConfiguration {
  std::string FLocalPath;     // the installation folder, ending with a separator
  std::string FRemotePath;    // "Local Exe" with a trailing backslash
  std::string wLocalChecagem; // "Checagem", as configured
  std::string wLocalPainel;   // "Painel", as configured
  std::string wExeContabil;   // "Exe Contabi" as read; nothing uses it
  std::string FUrl;           // "url" as read, blanks included
  std::string FPublicKeys;    // "Chave Publica": the keys a central installation is signed by
  std::string FInstallation;  // "Nome Instalacao": the installation it must be signed for
  // "Falha Central": what a module click does when the central installation fails it.
  TCentralFailurePolicy FOnCentralFailure = TCentralFailurePolicy::Block;
};

// Reads Norvane.ini beside the program at `programPath`; a missing file gives the defaults.
TLauncherConfiguration LoadLauncherConfiguration(const std::string& programPath);

// Creates the report folder of the installation when it is missing; raises when it cannot.
void EnsureReportFolder(const std::string& localPath);
