#include "core/suFileReader.h"
