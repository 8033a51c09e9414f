// Settings of the save services beside the hosts (ServiceHosts.h): the fixed
// text mixed into the upload digest, qelSet.ini [upload] digest, the same for
// every build that talks to one service.
#pragma once

#include <string>

std::wstring UploadDigestFixedText();
