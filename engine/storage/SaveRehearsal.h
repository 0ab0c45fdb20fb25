#pragma once

namespace engine::storage {

// While one lives, the save store takes changes in memory only: reads see them, and when it ends
// they are forgotten and the store is back where it was. Lets the game ask "what would a save
// write now?" without writing anything. Inside a batch, the batch's own changes stay pending;
// rehearsals do not nest.
class SaveRehearsal {
public:
    SaveRehearsal();
    ~SaveRehearsal();
    SaveRehearsal(const SaveRehearsal&) = delete;
    SaveRehearsal& operator=(const SaveRehearsal&) = delete;
};

}  // namespace engine::storage
