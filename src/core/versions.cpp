/*
 * Returns fixed version strings for the driver, its protocol and database schema.
 */
#include "core/versions.h"

std::wstring get_const_driver_version() { return L"1.3.4527 06.06.25"; }
std::wstring get_const_driver_protocol_version() { return L"0.17"; }
std::wstring get_const_db_schema_version() { return L"0.10"; }
