// The keys of the plug-in's state values: what a host stores with a project, what the
// editor sends and what it reads. Saved projects name their values with these exact
// spellings, and the framework hands them back in the order of the keys, so a key is
// never respelled.
#pragma once

namespace ensemble {

// Stored with a project.
inline constexpr char kSourceKey[] = "source";  // the melody file to import
inline constexpr char kNotesKey[] = "notes";    // the melody as a notes text
inline constexpr char kLocksKey[] = "locks";    // the locked note ids as a locks text
inline constexpr char kDrumsKey[] = "drums";    // the drum file's path
inline constexpr char kHitEditsKey[] = "hitedits";  // the musician's corrections of the hits, a hit edits text

// The editor's commands; their empty values come back with a reopened project.
inline constexpr char kGenerateKey[] = "generate";
inline constexpr char kExportKey[] = "export";
inline constexpr char kActionKey[] = "action";

// Written by the plug-in for the editor, which hosts may also read.
inline constexpr char kInfoKey[] = "info";            // the info text
inline constexpr char kViewKey[] = "view";            // the view text
inline constexpr char kDrumsViewKey[] = "drumsview";  // the drums text

}  // namespace ensemble
