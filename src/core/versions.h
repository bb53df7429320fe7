/*
 * Declares the three getters of the driver's fixed version strings.
 */
#pragma once

#include <string>

std::wstring get_const_driver_version();
std::wstring get_const_driver_protocol_version();
std::wstring get_const_db_schema_version();
