// The search text of the common-vocabulary step.
#pragma once

// Writes the search text for `keyword` (at most kKeywordMax bytes) into
// `searchText` (kSearchTextSize bytes): "|" + keyword + "|" when the
// keyword's last byte is an ASCII letter, else the keyword as typed.
void ChooseSearchText(const char* keyword, char* searchText);
