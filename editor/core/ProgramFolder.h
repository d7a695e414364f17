#pragma once
// ProgramFolder: where the editor keeps its files. Every path the editor uses
// derives from the program folder; its build folder "Build" holds the level
// sets, the wizard's working file, the build script, the build kit in
// "Build/Tools" with "Build/Patterns.inc", and one folder per calculator
// model.
//
// The program folder is
//   - the folder --root names (SetAppPath), else
//   - the folder of the executable when it is a program folder of its own: it
//     holds the kit in Build/Tools and the user may write Build (the build
//     tree, a portable copy), else
//   - the user's data folder for the editor, $XDG_DATA_HOME/vantrel
//     (~/.local/share/vantrel): an installed editor writes nothing beside
//     itself. Its kit is laid there from the installed read-only copy.
//
// Window-free: QtCore only.
#include <QString>
#include <QStringList>
#include <array>

namespace vantrel::ProgramFolder {

// The model folders in the build folder, in the order they are created.
inline constexpr std::array<const char*, 5> ModelFolders = {"82", "83", "83 plus", "85", "86"};

// What the build kit brings into a build folder: the kit itself in Tools/,
// and the patterns file custom level sets include.
inline constexpr std::array<const char*, 2> KitParts = {"Tools", "Patterns.inc"};

// The file in Build/Tools that records which kit was laid there.
inline constexpr const char* KitStampName = ".kit-stamp";

// The program folder (see above); empty when there is none (no home folder).
QString AppPath();
// Sets it (--root); an empty `folder` goes back to the choice above.
void SetAppPath(const QString& folder);

// The build folder, AppPath() + "/Build".
QString BuildPath();
// The kit folder, AppPath() + "/Build/Tools/".
QString KitPath();

// The editor's folder in the user's data folder: $XDG_DATA_HOME/vantrel, or
// ~/.local/share/vantrel when XDG_DATA_HOME is unset, empty or relative.
// The home folder is HOME when that names a folder that is there (never
// "/"), else the user's own from the password database (platform/home.h);
// empty when the user has none.
QString UserFolder();

// How the program folder was chosen: with --root, as the executable's own
// folder, or as the user's data folder (an installed editor).
enum class Origin { Given, Executable, UserData };
Origin FolderOrigin();
// What to do when the program folder's path will not do, as fits how it was
// chosen: choose another --root, move the editor, or set XDG_DATA_HOME.
QString MoveAdvice();

// True when `text` holds a control character (below 0x20, or DEL).
bool HasControlCharacter(const QString& text);

// True when `folder` is a program folder of its own: its Build/Tools holds
// files and the user may write into Build and Build/Tools.
bool IsOwnProgramFolder(const QString& folder);

// The folders the kit is laid from, each laid out like a build folder (its
// Tools/ and Patterns.inc are taken): the executable's own Build when it
// has a kit there, else the installed copies (the read-only data and the
// kit's programs, found beside the executable as `cmake --install` lays
// them out). Only folders that exist are listed.
QStringList KitImages();
// Tests point the kit elsewhere; an empty list goes back to the default.
void SetKitImages(const QStringList& images);

// Creates the build folder when it is missing; false when that fails.
bool EnsureBuildFolder();

// Makes the program folder ready for work. First it refuses, making
// nothing, a program folder that is none at all (no home folder) or whose
// path holds a control character (no build script could name it). Then it
// creates the build folder and its Tools folder, checks that the build
// folder can be written, makes the model folders where it can (a model
// folder that cannot be made is the collection's to report, per model), and,
// `withKit`, lays the kit (LayKit).
// An empty text when all is well, otherwise why not, for people. Writing a
// level set needs no kit: the wizard's command leaves it to the next compile.
QString Prepare(bool withKit = true);

// Lays the kit from `images` into the build folder `build`: every file of
// the images' Tools/ (recursively) into build/Tools and Patterns.inc into
// build, each copy replacing its file whole. It lays them when the build
// folder has no kit yet, when the record of the last laying (KitStampName)
// differs from the images as they are now (an installed kit that was
// updated: file names, sizes, modification times and permissions are
// compared), or when a laid file has gone. Kit files that an earlier laying
// put there and the images no longer have are removed. A kit found without
// a record is someone's own and left alone, unless `replaceUnrecorded`.
// Nothing is ever written into the images. An empty text when all is well.
QString LayKit(const QStringList& images, const QString& build, bool replaceUnrecorded);

} // namespace vantrel::ProgramFolder
