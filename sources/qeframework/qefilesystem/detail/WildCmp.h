#pragma once

// Wildcard matching of file names, byte-wise and case-sensitive.
//
// WildCmp: '?' matches any one character, '*' any run of characters (also none).
// WildDigit: '*' matches a run of decimal digits (also none); '?' is an ordinary
// character. The whole name must match the whole pattern.
//
// The capturing forms also report what the star numbered index (0 = the first
// '*' of the pattern) covered: first must be null on entry; after a match, for
// index 0, [first, last) is the text that star matched. For a later star, first
// is where it was first tried, which backtracking of earlier stars may have moved.
//
//   const char *first = nullptr, *last = nullptr;
//   WildDigit("img_0012.tif", "img_*.tif", 0, first, last); // [first, last) = "0012"

bool WildCmp(const char* name, const char* pattern);
bool WildCmp(const char* name, const char* pattern, int index, const char*& first,
             const char*& last);
bool WildDigit(const char* name, const char* pattern);
bool WildDigit(const char* name, const char* pattern, int index, const char*& first,
               const char*& last);
