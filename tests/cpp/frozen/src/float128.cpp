// float128.cpp: the out-of-line free functions of the class layer. Each
// forwards to the function layer on the value it holds, so it computes the
// same bits as the inline function.
#include "../include/tandem/float128.hpp"

namespace twin {

float128 sin(float128 x) { return tandem_sin(x.data); }
float128 cos(float128 x) { return tandem_cos(x.data); }
float128 tan(float128 x) { return tandem_tan(x.data); }
float128 atan(float128 x) { return tandem_atan(x.data); }
float128 atan2(float128 y, float128 x) { return tandem_atan2(y.data, x.data); }
float128 asin(float128 x) { return tandem_asin(x.data); }
float128 acos(float128 x) { return tandem_acos(x.data); }

}  // namespace twin
