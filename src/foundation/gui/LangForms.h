#pragma once
// Translating windows by the language texts of their widgets, and the language menu.
//
// A widget, action or window that takes its text from the language files carries the negative
// language-text id in its dynamic property "Tag" (SetTag); a zero or positive Tag is never
// touched, so a control that the program fills itself keeps a non-negative one.
#include <QMenu>
#include <QObject>
#include <QWidget>
#include <functional>

/// The property that holds a widget's Tag.
inline constexpr const char* TagProperty = "Tag";
void SetTag(QObject* object, int tag);
int Tag(const QObject* object);

/// Translates a window and every object below it by their negative Tags:
/// the window: title := text -Tag, tool tip := text 10000 - Tag;
/// a label: text -Tag, its first "&" deleted when the label has no buddy and the "&" is not
/// doubled; an editable combo box: the placeholder; another combo box: its items, one per line
/// of the text, keeping the selected index; an action or menu: its text; any other widget: its
/// text or title. Combo boxes and other widgets (not labels) also take text 10000 - Tag as
/// tool tip.
void SetLangStr(QWidget* Form);

/// Fills Menu with one checkable, exclusive entry per loaded language, sorted by name; each
/// entry's Tag is the language's index and OnClick receives the clicked entry.
void CreateLanguagesMenu(QMenu* Menu, std::function<void(QAction*)> OnClick);
