#pragma once
// Named texts of the PIM application (templates of new to-dos and tasks, saved searches and
// filters, canned responses, import settings, view layouts): a type, a name, lines of text, a
// position among the templates of the type and at most one default per type.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "database/TakenIDs.h"
#include "model/config/NotifyStrings.h"
#include "platform/DateTime.h"

class TDB;
class TSQL;
class TTemplateList;

enum TTemplateType : uint8_t {
  ttToDo,
  ttTask,
  ttSearch,
  ttToDosFilter,
  ttContactsFilter,
  ttMailFilter,
  ttContactsCSVImport,
  ttCannedResponse,
  ttNewsletterProject,
  ttTasksFilter,
  ttTasksView,
  ttToDosView,
  ttContactsView,
  ttMailView,
};

class TTemplate {
 public:
  explicit TTemplate(TTemplateList* List);
  TTemplate(const TTemplate&) = delete;
  TTemplate& operator=(const TTemplate&) = delete;

  TTemplateList* List() const { return FList; }
  int32_t idTemplate() const { return FidTemplate; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  TDateTime LastChanged() const { return FLastChanged; }
  /// Keeps the given time (no stamp of now).
  void SetLastChanged(TDateTime Value);
  /// The lines; any change marks the template modified.
  TNotifyStrings& Text() { return FText; }
  const TNotifyStrings& Text() const { return FText; }
  TTemplateType TemplateType() const { return FType; }
  void SetTemplateType(TTemplateType Value) { Set(FType, Value); }
  const QString& Name() const { return FName; }
  void SetName(const QString& Value) { Set(FName, Value); }
  int32_t Index() const { return FIndex; }
  void SetIndex(int32_t Value) { Set(FIndex, Value); }
  bool Default() const { return FDefault; }
  /// Making a template the default takes the flag from the other templates of its type.
  void SetDefault(bool Value);

  /// Update, or insert when no row matched; nothing unless modified.
  void Store(bool InTransaction);

 private:
  friend class TTemplateList;
  template <class T>
  void Set(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    Touch();
  }
  void Touch() {
    FLastChanged = Now();
    FModified = true;
  }
  void Bind(TSQL& SQL) const;

  TTemplateList* FList;
  int32_t FidTemplate;
  TDateTime FLastChanged;
  bool FModified = false;
  TTemplateType FType = ttToDo;
  QString FName;
  TNotifyStrings FText;
  int32_t FIndex = 0;
  bool FDefault = false;
};

class TTemplateList {
 public:
  explicit TTemplateList(TDB* DB) : FDB(DB) {}
  TTemplateList(const TTemplateList&) = delete;
  TTemplateList& operator=(const TTemplateList&) = delete;

  static constexpr const char* LoadFields = "idTemplate,LastChanged,TemplateType,Name,Text,TemplateIndex,TemplateDefault";

  TDB* DB() const { return FDB; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TTemplate* Get(int Index) const { return FItems.at(static_cast<size_t>(Index)).get(); }
  TTemplate* Items(int Index) const { return Get(Index); }
  TTemplate* operator[](int Index) const { return Get(Index); }
  void Clear() { FItems.clear(); }

  /// A new template placed at the end (its Index is the count before it), with an id that no
  /// template holds yet.
  TTemplate* AddNew();
  /// From the last to the first; -1 when absent.
  int IndexOfTemplate(int32_t ID) const;
  /// By name, exact comparison, from the last to the first; -1 when absent.
  int IndexOfTemplate(const QString& Name) const;
  TTemplate* FindTemplate(int32_t ID) const;
  /// None for an empty name; with AllowAdd a new template of that name when there is none.
  TTemplate* FindTemplate(const QString& Name, bool AllowAdd);
  void DeleteTemplate(int32_t ID, bool InTransaction);
  void DeleteAllTemplates();
  void LoadAll();
  /// The templates of one type in their order.
  void Load(TTemplateType TemplateType);
  void Store(bool InTransaction);

 private:
  void LoadRows(TSQL& SQL);
  /// A template for a loaded row: its id comes from the row.
  TTemplate* Append();
  /// Drawn, or a further draw when a stored or a new record already holds it.
  int32_t FreeID(int32_t Drawn) { return FreeRecordID(FDB, QStringLiteral("TemplateView"), QStringLiteral("idTemplate"), Drawn); }
  TDB* FDB;
  std::vector<std::unique_ptr<TTemplate>> FItems;
};
