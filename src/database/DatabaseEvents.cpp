// TDatabase: engine events and the alerts that receive them.
#include "database/Database.h"

namespace {

bool NamesContain(const QString& CommaNames, const QString& Name) {
  for (const QString& item : CommaNames.split(QLatin1Char(',')))
    if (item.trimmed() == Name) return true;
  return false;
}

}  // namespace

void TDatabase::RegisterEngineEvents() {
  if (!FEvents || !Connected()) return;
  FEvents->SetDatabase(&DB());
  FEvents->RegisterEvents();
}

void TDatabase::SetEvents(const QString& Names) {
  if (!FEvents) {
    FEvents = std::make_unique<TFbEvents>();
    FEvents->OnEventAlert = [this](const QString& name) { DoEventAlert(name); };
  }
  // The list may change only while the interest is cancelled; cancelling is synchronous, so no
  // wait is needed before changing it.
  FEvents->UnRegisterEvents();
  for (const QString& item : Names.split(QLatin1Char(','))) {
    const QString name = item.trimmed();
    if (!name.isEmpty() && !FEvents->Events().contains(name)) FEvents->Events().append(name);
  }
  RegisterEngineEvents();
}

void TDatabase::AddEventAlert(const QString& EventName, TEventAlertProc OnAlert) {
  for (const TEventAlert& a : FEventAlerts)
    if (a.Proc && a.Proc == OnAlert) return;
  TEventAlert alert;
  alert.EventName = EventName;
  alert.Proc = OnAlert;
  FEventAlerts.push_back(std::move(alert));
  SetEvents(EventName);
}

void TDatabase::AddEventAlert(const QString& EventName, const void* Owner, TEventAlertMethod OnAlert) {
  for (const TEventAlert& a : FEventAlerts)
    if (a.Owner && a.Owner == Owner) return;
  TEventAlert alert;
  alert.EventName = EventName;
  alert.Owner = Owner;
  alert.Method = std::move(OnAlert);
  FEventAlerts.push_back(std::move(alert));
  SetEvents(EventName);
}

void TDatabase::RemoveEventAlert(const void* Owner) {
  std::erase_if(FEventAlerts, [Owner](const TEventAlert& a) { return a.Owner && a.Owner == Owner; });
}

void TDatabase::DoEventAlert(const QString& EventName) {
  if (FLocked) return;
  // A callback may add or remove alerts: work on a copy.
  const std::vector<TEventAlert> alerts = FEventAlerts;
  for (const TEventAlert& a : alerts) {
    if (!NamesContain(a.EventName, EventName)) continue;
    if (a.Proc)
      a.Proc(EventName);
    else if (a.Method)
      a.Method(EventName);
  }
}
