/*
 * Creates item ids that carry their kind in one byte, reads the kind back, and holds the tables
 * that give each kind its views, tables and columns for SQL. The ordinal of TItemType ties these
 * together: CreateID writes it, GetItemType recovers it, and it is the index into the tables. All
 * tables therefore keep the same order of entries, and an empty text means that a kind has no
 * value there.
 */
#include "model/core/ItemTypes.h"

// Uniqueness rests on the random bits alone: 24 of them in a short id, 56 in a long one. Changing
// the place of the ordinal, or the order of TItemType, would make stored ids read as another kind.
int64_t CreateID(TItemType ItemType) {
  const uint64_t r = static_cast<uint64_t>(GetRandInt64());
  const uint64_t ord = static_cast<uint64_t>(ItemType);
  // A short id fits in 32 bits, with the ordinal in bits 24 to 31. Its upper half is zero, which
  // is how GetItemType recognises it.
  if (IsShortIDType(ItemType)) return static_cast<int64_t>((ord << 24) | (r & 0xFFFFFFULL));
  // For ordinal 7 and the random value 0x1122334455667788 the upper half becomes 0x07223344 and
  // the id 0x0722334455667788: the top random byte gives way to the ordinal.
  const uint64_t high = (ord << 24) | ((r >> 32) & 0xFFFFFFULL);
  return static_cast<int64_t>((high << 32) | (r & 0xFFFFFFFFULL));
}

TItemType GetItemType(int64_t ID) {
  const uint64_t u = static_cast<uint64_t>(ID);
  const uint32_t H = static_cast<uint32_t>(u >> 32);
  const uint32_t L = static_cast<uint32_t>(u);
  uint32_t candidate;
  // A zero upper half is not enough, as ordinal 0 also leaves the top byte of a long id zero; the
  // byte below must name a short-id kind too. Otherwise the top byte of the whole id decides, so
  // 0x0722334455667788 gives 7.
  if (H == 0 && IsShortIDType(static_cast<int>(L >> 24)))
    candidate = L >> 24;
  else
    candidate = H >> 24;
  // The result can be used as a table index for every input: an ordinal outside the range, such as
  // 255 from the id -1, is taken as a contact.
  return candidate >= ItemTypeCount ? itContact : static_cast<TItemType>(candidate);
}

// Contacts and groups share one word, as do password entries and their groups, so the word alone
// does not tell which of the two kinds is meant.
const char* const ItemLinkTypes[ItemTypeCount] = {
    "contacts", "contacts", "notes", "tasks", "todos", "", "", "mails", "", "", "passwords", "passwords",
    "", "", "", "", "", ""};

// TQIROItemInfoList::Load reads from these views when FullTable is false. A kind with an empty
// entry cannot be loaded that way, since the statement would have no source.
const char* const ItemEditViews[ItemTypeCount] = {
    "ContactEditView", "GroupEditView", "NoteEditView", "TaskEditView", "ToDoEditView",
    "AttachmentEditView", "NoteTabEditView", "MessageView", "", "", "PassEntryEditView",
    "PassGroupEditView", "NoteTreeEditView", "ToDoListEditView", "MailIdentityView",
    "MailSMTPServerView", "AnchorEditView", "CalendarEditView"};

// Names of tables rather than views, given for fewer kinds than have an edit view: attachments and
// messages, for example, have none here.
const char* const ItemEditTables[ItemTypeCount] = {
    "Contacts", "Groups", "Notes", "Tasks", "ToDos", "", "NoteTabs", "", "", "", "PassEntries", "PassGroups",
    "", "", "", "", "", ""};

// Groups use the same id column as contacts, so idContact in a row does not by itself say which
// kind it is.
const char* const ItemIDFields[ItemTypeCount] = {
    "idContact", "idContact", "idNote", "idTask", "idToDo", "idAttachment", "idNoteTab", "idMessage", "", "",
    "idPassEntry", "idPassGroup", "idNoteTree", "idToDoList", "idIdentity", "idServer", "idAnchor",
    "idCalendar"};

// An empty entry keeps the parent column out of the statement in TQIROItemInfoList::Load. Messages
// are such a case: their records get parent 0 there, although ItemLoadFields does read M.idParent.
// The parent of a note tab is its note, under the column name idNote.
const char* const ItemParentFields[ItemTypeCount] = {
    "", "idParent", "idParent", "idParent", "idParent", "idParent", "idNote", "", "", "", "", "idParent",
    "", "", "", "", "idParent", ""};

const char* const ItemNameFields[ItemTypeCount] = {
    "Subject", "Subject", "Title", "Title", "Title", "FileName", "Name", "Subject", "Name", "Name",
    "Subject", "Subject", "Name", "Name", "UserName", "Server", "Name", "Calendar"};

// These are texts for a from clause, some with an alias. The aliases C and M must stay, because
// the contact, group and message entries of ItemLoadFields qualify columns with them.
const char* const ItemLoadViews[ItemTypeCount] = {
    "ContactEditView C", "GroupFullView C", "NoteFullView", "TaskFullView", "ToDoFullView", "",
    "NoteTabFullView", "MessageView M", "MailFolderView", "", "PassEntryFullView", "PassGroupFullView",
    "NoteTreeFullView", "ToDoListFullView", "MailIdentityView", "MailSMTPServerView", "AnchorFullView",
    "CalendarFullView"};

// Views without aliases, read by TQIROItemInfoList::Load when FullTable is true. For tasks and
// to-dos that load also selects ShowTime, so their views here must supply it. Several kinds, such
// as contacts and note tabs, repeat their edit view.
const char* const ItemFullViews[ItemTypeCount] = {
    "ContactEditView", "GroupEditView", "NoteFullView", "TaskFullView", "ToDoFullView",
    "AttachmentFullView", "NoteTabEditView", "MessageView", "", "", "PassEntryEditView",
    "PassGroupEditView", "NoteTreeEditView", "ToDoListEditView", "MailIdentityView",
    "MailSMTPServerView", "AnchorFullView", "CalendarFullView"};

const char* const ItemHistViews[ItemTypeCount] = {
    "HistContactView", "HistGroupView", "HistNoteView", "HistTaskView", "HistToDoView", "",
    "HistNoteTabView", "", "", "", "HistPassEntryView", "", "", "", "", "", "", ""};

// Adjacent literals join into one entry: a comma inside the quotes separates columns, one after
// the quotes ends the kind. Dropping the latter merges two kinds and shifts all later ones without
// a compile error. Pictures and message bodies appear as their length, not their content. The
// subquery for messages gives 1 when an attachment row exists and null when none does.
const char* const ItemLoadFields[ItemTypeCount] = {
    "C.idContact,Created,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,"
    "idAccount,char_length(Picture),AvaColor",
    "C.idContact,Created,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,"
    "idAccount,idParent,GroupIndex,Expanded",
    "idNote,idParent,idNoteTree,Created,LastChanged,Title,Expanded,IconIndex,SelectedTab,NoteIndex,idEditor,"
    "ReadAccess,WriteAccess,Tags,Favorite,LastViewed",
    "idTask,idParent,Created,LastChanged,StartTime,EndTime,Title,Location,Text,Priority,Completion,Exclusive,"
    "Repeating,AllDay,Completed,Category,idContact,idField,idEditor,ReadAccess,WriteAccess,Text2,Tags,"
    "TaskIndex,Calendar,GoogleMeeting,idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,"
    "RunProgram",
    "idToDo,idParent,idList,Created,LastChanged,Title,Text,StartTime,EndTime,Location,Priority,Completion,"
    "Completed,Category,Expanded,ToDoIndex,ShowInSch,idEditor,ReadAccess,WriteAccess,Text2,Tags,FieldsData,"
    "FieldsData2,Floating,FollowUpID,idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,"
    "RunProgram",
    "",
    "idNoteTab,LastChanged,Name,Text,FormatedText,CarPos,Color,TabIndex,idEditor,ReadAccess,WriteAccess,"
    "Text2,BackColor,ResizedImages",
    "idMessage,M.idParent,idFolder,idAccount,M.Created,Subject,M.LastChanged,Sent,Received,M.Status,Unread,"
    "MsgSize,CharSet,char_length(Body),Flagged,M.Tags,PGPFlags,MDNSent,idMessageStr,idThread,M.Category,"
    "(select first 1 1 from AttachmentNameView A where A.idParent=idMessage)",
    "idFolder,idParent,LastChanged,Name,FolderIndex,Expanded,SyncType,InToday,NoInferiors,DeleteDays",
    "",
    "idPassEntry,Created,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,"
    "IconIndex",
    "idPassGroup,idParent,Created,LastChanged,Subject,IconIndex,Expanded,GroupIndex,idEditor,ReadAccess,"
    "WriteAccess",
    "idNoteTree,LastChanged,Name,Color,SelectedNote,TreeIndex,idEditor,ReadAccess,WriteAccess,idAccount",
    "idToDoList,LastChanged,Name,Color,SelectedToDo,ListIndex,idEditor,ReadAccess,WriteAccess,idAccount",
    "idIdentity,idAccount,LastChanged,UserName,Organization,Email,Reply,Signature,SignatureHTML",
    "idServer,LastChanged,Server,Port,SSL,Login",
    "idAnchor,idParent,Name,ItemNo",
    "idCalendar,idAccount,LastChanged,Name,Color,ReadOnly,CalendarIndex,Selected,idEditor,ReadAccess,"
    "WriteAccess,Reminder,DisableReminders"};

// The names as they stand in ItemLoadFields. Titles and subjects stay where a deletion into the
// trash writes the path of a deleted item, made of its ancestors' titles (tasks write none).
// Contacts and password entries have no parents: of a record never examined a run reads only its
// id, time and access (the export test, and the read-only test of a deletion), so everything else
// goes; groups keep their parents, order and subjects for their tree and paths.
const char* const ItemContentFields[ItemTypeCount] = {
    "Created,Subject,FieldsData,FieldsData2,Tags,idAccount,char_length(Picture),AvaColor",
    "Created,FieldsData,FieldsData2,Tags,idAccount,Expanded",
    "Created,Expanded,IconIndex,SelectedTab,Tags,Favorite,LastViewed",
    // Tasks and to-dos read only a few columns light (their lists' LoadLight): every other one.
    "Title,Location,Text,Text2,Tags,GoogleMeeting,idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,"
    "RunProgram,Created,Priority,Completion,Exclusive,Repeating,AllDay,Completed,idContact,idField",
    "Text,Location,Text2,Tags,FieldsData,FieldsData2,idReminder,ShowTime,SoundType,SoundFile,MessageType,"
    "MessageText,RunProgram,Created,StartTime,EndTime,Priority,Completion,Completed,ShowInSch,Floating,FollowUpID",
    "",
    "Text,FormatedText,Text2,ResizedImages",
    // Messages are deleted without a path; the time of creation stays, as a copy is never hung
    // below a later message of its target list, examined or not.
    "idAccount,Subject,Sent,Received,M.Status,Unread,MsgSize,CharSet,char_length(Body),Flagged,M.Tags,PGPFlags,"
    "MDNSent,idMessageStr,idThread,M.Category,(select first 1 1 from AttachmentNameView A where A.idParent=idMessage)",
    "", "",
    "Created,Subject,FieldsData,FieldsData2,Tags,IconIndex",
    "", "", "", "", "", "", ""};

// For notes, tasks, to-dos, note tabs and password entries each column stands at the same position
// as in ItemLoadFields, with 0 or null holding the place of values not taken from history and
// LastChanged standing in for Created. A column added in the middle there needs its counterpart
// here. Tasks and to-dos stop before the reminder columns. Contacts differ from the eleventh
// column on, which is the picture itself.
const char* const ItemHistLoadFields[ItemTypeCount] = {
    "idContact,LastChanged,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,"
    "Picture",
    "idContact,LastChanged,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,"
    "0,0,0",
    "idNote,0,0,LastChanged,LastChanged,Title,0,IconIndex,0,0,idEditor,ReadAccess,WriteAccess,Tags,0,"
    "LastChanged",
    "idTask,0,LastChanged,LastChanged,StartTime,EndTime,Title,Location,Text,Priority,Completion,Exclusive,"
    "Repeating,AllDay,Completed,Category,0,0,idEditor,ReadAccess,WriteAccess,Text2,Tags,0,Calendar,null",
    "idToDo,0,0,LastChanged,LastChanged,Title,Text,StartTime,EndTime,Location,Priority,Completion,Completed,"
    "Category,0,0,ShowInSch,idEditor,ReadAccess,WriteAccess,Text2,Tags,FieldsData,FieldsData2,Floating,0",
    "",
    "idNoteTab,LastChanged,Name,Text,FormatedText,0,Color,0,idEditor,ReadAccess,WriteAccess,Text2,BackColor,"
    "null",
    "", "", "",
    "idPassEntry,LastChanged,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,"
    "IconIndex",
    "", "", "", "", "", "", ""};

// Plain column names without placeholders, for the same kinds as ItemHistViews. Positions do not
// match ItemLoadFields: the title of a note is second here and sixth there.
const char* const ItemHistFields[ItemTypeCount] = {
    "idContact,Subject,FieldsData,ReadAccess,WriteAccess,FieldsData2,Tags,Picture",
    "idContact,Subject,FieldsData,ReadAccess,WriteAccess,FieldsData2,Tags,idParent",
    "idNote,Title,IconIndex,ReadAccess,WriteAccess,Tags",
    "idTask,StartTime,EndTime,Title,Location,Text,Priority,Completion,Exclusive,Repeating,AllDay,Completed,"
    "Category,idEditor,ReadAccess,WriteAccess,Text2,Tags,Calendar,",
    "idToDo,Title,Text,StartTime,EndTime,Location,Priority,Completion,Completed,Category,ShowInSch,ReadAccess,"
    "WriteAccess,Text2,Tags,FieldsData,FieldsData2,Floating",
    "",
    "idNoteTab,Name,Text,FormatedText,Color,ReadAccess,WriteAccess,Text2,BackColor",
    "", "", "",
    "idPassEntry,Subject,FieldsData,ReadAccess,WriteAccess,FieldsData2,Tags,IconIndex",
    "", "", "", "", "", "", ""};
