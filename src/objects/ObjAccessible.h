#pragma once
// Page objects for screen readers: every object is an accessible object
// (Qt's accessibility interfaces, which reach AT-SPI on Linux) with the role
// a reader expects and a name:
//
//   text objects       static text, named by their words, with a text
//                      interface and their links as link children that can
//                      be pressed
//   articles           a document: Hint= (else the object's name), the text
//                      and the links as above
//   buttons            push button / check box / radio button, named by the
//                      caption, else Hint=, else the object's name; the
//                      checked state of check boxes, radio buttons and
//                      toggle buttons; "press" runs the click
//   edit fields, list  the inner control named by ReaderLabel
//   and combo boxes
//   track bars         a slider with its value, named by ReaderLabel
//   pictures and       an image named by Hint=; without one and without a
//   animations         click action they are decoration and left out
//   shapes and lines   left out, unless they have a click action: then a
//                      button named by Hint= (else the object's name)
//   timers             left out
//
// The factory is installed when the first object is made; it costs nothing
// until a reader asks (Qt builds interfaces only then), and so do the
// notices below.
#include <QString>

class QWidget;

namespace vl {

class TVellionObj;

// Installs the factory (once).
void InstallObjectAccessibility();

// Marks a widget that holds page objects (a page layer): its accessible
// children leave out the objects a reader is not given (decoration, timers,
// the focus ring).
void MarkObjectHolder(QWidget* holder);
// Marks a window of the player that shows publication content (floating
// windows, popups, balloons, sticky notes): a reader meets it as a window
// named by its accessible name, else its title, and its children as above.
void MarkReaderWindow(QWidget* window);
// Whether a reader is not given `w` (a page object that is decoration, a
// timer, the focus ring).
bool HiddenFromReader(const QWidget* w);

// What a reader calls the object (see above).
QString ReaderName(const TVellionObj& obj);
// The label of an input object or a track bar: its Hint= (variables
// substituted); else the text object on the same holder just left of it (on
// its middle line, ending at most 200 pixels before it), else the one just
// above it (overlapping it across, ending at most 40 pixels above it); else
// empty.
QString ReaderLabel(const TVellionObj& obj);
// Names the inner control of an input object by ReaderLabel (done when the
// publication starts; the objects then all exist).
void NameForReader(TVellionObj& obj);

// Names `w` and tells the reader, even when the name is the same (a page
// change announces the new page this way).
void AnnounceToReader(QWidget* w, const QString& name);

// Notices to the reader (nothing when none listens):
// the text an object shows changed (a variable shown in it);
void NotifyReaderTextChanged(QWidget* obj);
// a check box, radio button or toggle button was checked or unchecked;
void NotifyReaderChecked(QWidget* obj);
// a slider's value changed;
void NotifyReaderValue(QWidget* obj, int value);
// link `index` of a text object or article took the keyboard focus.
void NotifyReaderLinkFocus(QWidget* obj, int index);

}  // namespace vl
