#pragma once

// The program's icon in its resources. The resource script includes this file too, so
// it holds nothing but the preprocessor's definitions.
#define IDI_APPICON 1
