/*
 * Replaces widget texts by language texts whose ids are stored as negative numbers in a dynamic
 * property. SetLangStr walks all objects below a window and picks the setter by class, so Tags,
 * and label buddies, must be set before it runs. It can run again after a language change, since
 * the Tags stay in place. CreateLanguagesMenu uses the same property differently, for a language
 * index that is zero or more and so is left alone by SetLangStr.
 */
#include "foundation/gui/LangForms.h"

#include "foundation/LangStr.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <vector>

void SetTag(QObject* object, int tag) { object->setProperty(TagProperty, tag); }

// An object that never got a Tag yields an invalid variant, which reads as 0 and so counts as
// untranslated.
int Tag(const QObject* object) { return object->property(TagProperty).toInt(); }

namespace {

void SetWidgetText(QWidget* w, const QString& text) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    if (b->text() != text) b->setText(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    if (g->title() != text) g->setTitle(text);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    // Setting a line edit's text moves its cursor and drops its undo history, so an equal text is
    // left alone.
    if (e->text() != text) e->setText(text);
  } else if (auto* m = qobject_cast<QMenu*>(w)) {
    if (m->title() != text) m->setTitle(text);
  } else if (w->windowTitle() != text) {
    w->setWindowTitle(text);
  }
}

}  // namespace

void SetLangStr(QWidget* Form) {
  const int formTag = Tag(Form);
  if (formTag < 0) {
    QString caption = GetLangStr(-formTag);
    if (Form->windowTitle() != caption) Form->setWindowTitle(caption);
    // A Tag of -90 takes the title from text 90 and the tool tip from text 10090.
    Form->setToolTip(GetLangStr(10000 - formTag));
  }
  const QList<QObject*> objects = Form->findChildren<QObject*>();
  for (QObject* o : objects) {
    const int tag = Tag(o);
    if (tag >= 0) continue;
    const QString text = GetLangStr(-tag);
    if (auto* label = qobject_cast<QLabel*>(o)) {
      QString t = text;
      int amp = t.indexOf(QLatin1Char('&'));
      // Without a buddy "&Name" would show its "&", so it becomes "Name"; with a buddy the "&"
      // marks the shortcut and stays.
      if (!label->buddy() && amp >= 0 && !(amp + 1 < t.size() && t[amp + 1] == QLatin1Char('&'))) t.remove(amp, 1);
      label->setText(t);
    } else if (auto* combo = qobject_cast<QComboBox*>(o)) {
      if (combo->isEditable()) {
        if (combo->lineEdit()) combo->lineEdit()->setPlaceholderText(text);
      } else {
        const int index = combo->currentIndex();
        // Clearing and refilling would otherwise announce index changes to the program's slots,
        // though the user's choice stays the same.
        const QSignalBlocker block(combo);
        combo->clear();
        if (!text.isEmpty()) combo->addItems(text.split(QLatin1Char('\r')));
        // A box that was empty before has index -1 and ends with nothing selected, though addItems
        // had picked the first entry.
        combo->setCurrentIndex(index);
      }
      combo->setToolTip(GetLangStr(10000 - tag));
    } else if (auto* action = qobject_cast<QAction*>(o)) {
      action->setText(text);
    } else if (auto* w = qobject_cast<QWidget*>(o)) {
      SetWidgetText(w, text);
      w->setToolTip(GetLangStr(10000 - tag));
    }
  }
}

void CreateLanguagesMenu(QMenu* Menu, std::function<void(QAction*)> OnClick) {
  // Indexes are sorted instead of Languages itself, so each entry's Tag still points at the right
  // language.
  std::vector<int> order(Languages.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [](int a, int b) {
    return Languages[static_cast<size_t>(a)].Name.compare(Languages[static_cast<size_t>(b)].Name,
                                                          Qt::CaseInsensitive) < 0;
  });
  Menu->clear();
  // Clearing the menu doesn't delete the old group, which is a child of Menu; without this each
  // refill would leave one behind.
  for (QActionGroup* old : Menu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly)) delete old;
  auto* group = new QActionGroup(Menu);
  group->setExclusive(true);
  for (int index : order) {
    QAction* a = Menu->addAction(Languages[static_cast<size_t>(index)].Name);
    a->setCheckable(true);
    a->setActionGroup(group);
    SetTag(a, index);
    a->setChecked(index == LanguageIndex);
    QObject::connect(a, &QAction::triggered, Menu, [a, OnClick] {
      if (OnClick) OnClick(a);
    });
  }
}
