// The maker's contact addresses that the About dialog shows and opens.
#pragma once

constexpr const char *kContactMail = "contact@vexmoor.example";
constexpr const char *kContactMailUrl = "mailto:contact@vexmoor.example";
constexpr const char *kContactWeb = "https://vexmoor.example/";
constexpr const char *kContactWebLabel = "vexmoor.example";
