// Search roots and the file index: where "@" names are looked up.
//
// Root 0 is the home folder ($XDG_DATA_HOME/Kelvane/ or ~/.local/share/Kelvane/),
// root 1 the installation root ($QZ_HOME, else the executable's folder). Both are
// built once on first use. The index lists every loose file below the roots and
// every member of every ".saf" archive, sorted by name then priority (loose files
// first); list_files gives its distinct names. Used by streams, start-up and every
// reader that discovers files by name (tracks, demos, skins, series, models).
#pragma once

#include <string>

// The i-th search root (ends with "/"), or null when there is none.
const char* search_root(int i);
int search_root_count();

// The folder of the running program, without a trailing "/", into *folder: 1, or 0
// when it cannot be told. The installation root without QZ_HOME, and the tools' data.
int search_program_folder(std::string* folder);

// Builds the file index once; 1, or 0 when the name list could not be made.
int file_index_build();
// The distinct relative names of the index, ended by a null entry; null when the
// list could not be made. Never freed; files created later are not in it.
const char* const* list_files();

// Renames a file; an "@" name is taken relative to root 0. 1 on success.
int file_rename(const char* old_name, const char* new_name);
// Removes a file; an "@" name is taken relative to root 0 as for file_rename. 1 on success.
int file_remove(const char* name);
// Creates the home folder and asks the desktop to open it (xdg-open).
void open_home_folder();
// Creates every folder along a path (each prefix ending just before a "/"); errors
// such as an existing folder are ignored. Paths of 1024 characters or more are left.
void make_folders(const char* path);

// Forgets the roots and the index so that the next use builds them again from the
// environment. Only tests call this.
void file_layer_reset();
