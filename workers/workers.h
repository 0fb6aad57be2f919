// The main window's two background workers. Both are thread entries for the
// runtime's _beginthread; neither reads its argument.
#pragma once

// Fills the abbreviation list with the distinct abbreviations of the current
// letter, once, and ends. Fillers started in quick succession take turns on
// FillerLock, and each newcomer asks the one in the list to stop.
void ListFillerThread(void* arg);

// Lives for the whole run: on every SelectionEvent it puts the expansions of
// the chosen abbreviation into the view, replacing what the view held.
void ExpansionThread(void* arg);
