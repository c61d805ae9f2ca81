#pragma once
// The find window's search (FindSearch.cpp), apart from its form (Find.cpp):
// the state outlives single searches so that the next one goes on after the
// last match; a new search from the start, a search that finds nothing and
// the form's close reset it.
#include <QString>

#include "runtime/Ansi.h"
#include "runtime/Publication.h"

namespace vl {

// The publication whose page records the search reads (the `find`
// participant's, from load to destroy), and its texts.
void SetSearchPublication(const TPublication* publication);
AnsiString FindText(TLangId id);

void SetSearchScope(const AnsiString& scope);
// A search is running (a page action it ran may have asked for another).
bool Searching();
// The last search found something: the next one goes on after it.
bool SearchMatched();
// A new search from the start: the last match's selection cleared.
void RestartSearch();
// The form closes: the state and what was read for searching go.
void ForgetSearch();
// The publication goes.
void ClearSearch();

enum class TSearchEnd { Found, NotFound, Stopped };
// Runs one search of `text` (letter case never matters) in the scope.
TSearchEnd SearchOnce(const QString& text);
// The not-found message (L_FINDERROR=).
void ShowNotFound();

}  // namespace vl
