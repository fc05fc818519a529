// Every heap allocation of the test_presentation binary is counted.
#include "support/CountingNew.h"
