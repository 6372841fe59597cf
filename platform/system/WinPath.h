#pragma once

#include <QString>

// The one mapping from Windows paths to local files.
//
// "C:\Zumbek\Version\Textos.ini" -> <root>/c/Zumbek/Version/Textos.ini
// "\\server\share\x"              -> <root>/unc/server/share/x
// "\Zumbek\x" (current drive)     -> <root>/c/Zumbek/x
// "/home/u/.local\Brixlane\x"     -> /home/u/.local/Brixlane/x (native absolute path)
// "Tmp\x.ini" (relative)          -> resolved against the current folder
//
// Backslashes become slashes, "." and empty components are dropped and ".." is
// resolved by name. Every component is then matched without regard to case
// against the folder entries that exist (an exact match first, otherwise the
// first match in name order); components that match nothing are kept as written.
// A drive or network path whose ".." would climb above its drive (or share)
// folder raises EInOutError.
QString LocalPath(const QString& path);
// A path as a message shows it: the local path with the platform's separators only.
QString ShownPath(const QString& path);

// The entry of folder dir whose name matches name without regard to case (an exact match
// first, otherwise the first match in name order); name itself when none does.
QString MatchEntryName(const QString& dir, const QString& name);

// The folder that holds the drives: env ZUMBEK_ROOT, else the setting Root of
// section [Platform] in $XDG_CONFIG_HOME/Zumbek/platform.ini, else
// $XDG_DATA_HOME/Zumbek/root. SetZumbekRoot overrides all three (empty: back to them).
QString ZumbekRoot();
void SetZumbekRoot(const QString& root);

// A value of section [Platform] of $XDG_CONFIG_HOME/Zumbek/platform.ini.
QString PlatformSetting(const QString& key, const QString& defaultValue = QString());
QString PlatformSettingsFile();

// File helpers; every path may be a Windows or a native path and goes through LocalPath.
bool FileExists(const QString& path);        // an existing file (not a folder)
bool DirectoryExists(const QString& path);
bool ForceDirectories(const QString& path);  // creates missing parents; EInOutError for an empty path
bool CreateDir(const QString& path);         // one level only
bool RemoveDir(const QString& path);         // an empty folder
bool DeleteFile(const QString& path);
bool RenameFile(const QString& oldPath, const QString& newPath);
// Copies a file; with failIfExists an existing destination is left alone and false answered,
// otherwise it is replaced.
bool CopyFile(const QString& source, const QString& dest, bool failIfExists);

// Text operations on the path as written ('\', '/' and the drive ':' are delimiters).
QString ExtractFilePath(const QString& path);   // up to and including the last delimiter
QString ExtractFileDir(const QString& path);    // the same without a trailing '\' or '/'
QString ExtractFileName(const QString& path);   // after the last delimiter
QString ExtractFileExt(const QString& path);    // ".ext" of the name part, or ""
QString ChangeFileExt(const QString& path, const QString& ext);  // ext with its dot
QString IncludeTrailingPathDelimiter(const QString& path);       // adds '\' unless it ends in '\' or '/'
QString ExcludeTrailingPathDelimiter(const QString& path);
