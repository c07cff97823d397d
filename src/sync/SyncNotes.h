#pragma once
// What the notes family shares with other kinds: the merge of containers (note trees here,
// to-do lists for the to-dos) and the picture key that pairs note icons.
#include <QByteArray>
#include <cstdint>

class TSyncRun;
class TSyncInfoList;
class TTreeInfoList;

/// Merges two container lists (created, not yet loaded) through their pair list: containers
/// pair by name and account (account 1 with account 1, others through the settings pairs); the
/// lists and the pairs are stored at the end. No progress and no cancel test.
void AutoSyncTreeInfos(TSyncRun& Run, TTreeInfoList& L1, TTreeInfoList& L2, TSyncInfoList& Pairs);

/// The key that pairs two note icons by their pictures: 0 for an empty or undecodable picture;
/// else the MD5 digest of the picture's 32-bit pixels, as 8-bit text widened through the ANSI
/// code page, whose first two UTF-16 code units make the 32-bit key.
uint32_t GetBitmapHash(const QByteArray& Picture);
