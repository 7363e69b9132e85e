/*
 * Searches ItemTypeTable from the top by code or by exact keyword; the first match wins. Without a
 * match row keeps its old value, so callers test the result before using it.
 */
#include "bios/catalogue.h"

namespace kesta {

const ItemTypeInfo* findItemTypeByCode(int code, int& row) {
    for (std::size_t i = 0; i < ItemTypeTable.size(); ++i) {
        if (itemTypeCode(ItemTypeTable[i].typeCode) == code) {
            row = static_cast<int>(i);
            return &ItemTypeTable[i];
        }
    }
    return nullptr;
}

bool findItemTypeByKeyword(std::string_view keyword, int& row) {
    for (std::size_t i = 0; i < ItemTypeTable.size(); ++i) {
        if (ItemTypeTable[i].typeKeyword == keyword) {
            row = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

}  // namespace kesta
