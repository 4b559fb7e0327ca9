// File-index functions that the skin lists and the config file call, declared here
// until the file layer's own header exists; weak placeholders in
// placeholders_files.cpp stand in until the file layer defines them.
#pragma once

// The distinct names of the file index, sorted, ended by a null entry; null when the
// list could not be made.
const char* const* list_files();
// Renames a file; "@" names are taken relative to the home folder. 1 on success.
int file_rename(const char* old_name, const char* new_name);
