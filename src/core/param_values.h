#pragma once
// The parameters whose values stand for something, each table defined once and shared by every
// command that reads or writes the parameter.

#include "core/command_io.h"

namespace values {
extern const value_table file_types_sent;
extern const value_table file_types_fetched;
extern const value_table protocols;
extern const value_table connection_types;
extern const value_table localizations;
extern const value_table prefix_choice;
extern const value_table db_clear_types;
extern const value_table category_delete_types;
extern const value_table goods_types;
extern const value_table yes_no;
extern const value_table delete_after_print;
extern const value_table backup_params;
extern const value_table vistrel_backup_types;
extern const value_table scale_update_types;
extern const value_table barcode_test_line;
extern const value_table label_item_types;
extern const value_table barcode_structures;
extern const value_table group_modes;
extern const value_table statistics_kinds;
}  // namespace values
