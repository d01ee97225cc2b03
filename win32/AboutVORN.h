#pragma once

#include "Dialog.h"
#include "PlixHeader.h"

// Product, version, copyright, the terms of use and the maker's web site.
class AboutVORN : public Dialog {
public:
    static constexpr int IDD = 130;
    AboutVORN();

    void OnVisitWebsite();

protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    PlixHeader m_header;
};
