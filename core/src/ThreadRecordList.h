// Records that threads keep of their own (one each, linked while the thread lives) on a list
// that another thread reads: intrusive, so linking allocates nothing. The caller holds the
// lock that guards the list.
#pragma once

namespace QUtils {

// Record has members prev and next.
template <class Record>
class ThreadRecordList {
public:
    void link(Record* record) {
        record->prev = nullptr;
        record->next = head;
        if (head) head->prev = record;
        head = record;
    }
    void unlink(Record* record) {
        if (record->prev)
            record->prev->next = record->next;
        else
            head = record->next;
        if (record->next) record->next->prev = record->prev;
    }
    Record* first() const { return head; }

private:
    Record* head = nullptr;
};

}  // namespace QUtils
