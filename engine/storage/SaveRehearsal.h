#pragma once

namespace engine::storage {

// While one lives, the save store takes changes in memory only: reads see them, and when it ends
// they are forgotten and the store is back to what is on disk. Lets the game ask "what would a save
// write now?" without writing anything. Not to be opened inside a SaveStore::Batch.
class SaveRehearsal {
public:
    SaveRehearsal();
    ~SaveRehearsal();
    SaveRehearsal(const SaveRehearsal&) = delete;
    SaveRehearsal& operator=(const SaveRehearsal&) = delete;
};

}  // namespace engine::storage
