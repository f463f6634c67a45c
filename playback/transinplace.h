#pragma once
// A filter that modifies samples in place and passes them on: one input and
// one output pin of the same media type. Samples, end of stream, flushes and
// new segments pass straight through on the upstream streaming thread.

#include "playback/basefilter.h"

class CTransInPlaceFilter;

class CTransInPlaceInputPin : public CBaseInputPin {
public:
    CTransInPlaceInputPin(const std::string &objectName, CTransInPlaceFilter *filter,
                          const std::string &pinName);
    HRESULT CheckMediaType(const CMediaType &mt) override;
    HRESULT GetMediaType(int pos, CMediaType *mt) override;
    HRESULT Receive(const SamplePtr &sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT CompleteConnect(CBasePin *receivePin) override;

protected:
    CTransInPlaceFilter *m_transform;
};

class CTransInPlaceOutputPin : public CBaseOutputPin {
public:
    CTransInPlaceOutputPin(const std::string &objectName, CTransInPlaceFilter *filter,
                           const std::string &pinName);
    HRESULT CheckMediaType(const CMediaType &mt) override;
    // Offers the input's connection type once the input is connected.
    HRESULT GetMediaType(int pos, CMediaType *mt) override;
    HRESULT DecideBufferSize(CMemAllocator *allocator, ALLOCATOR_PROPERTIES *request) override;

protected:
    CTransInPlaceFilter *m_transform;
};

class CTransInPlaceFilter : public CBaseFilter {
public:
    // modifiesData: the filter writes into the samples it passes.
    CTransInPlaceFilter(const std::string &name, const GUID &classId, bool modifiesData);
    ~CTransInPlaceFilter() override;

    int GetPinCount() override { return 2; }
    // Pins are created on the first request, input first.
    CBasePin *GetPin(int n) override;

    // Media type checks; the output defaults to "same as the input".
    virtual HRESULT CheckInputType(const CMediaType &mt) = 0;
    virtual HRESULT CheckOutputType(const CMediaType &mt);
    // Called with each sample on the streaming thread before delivery.
    virtual HRESULT Transform(CMediaSample *sample) = 0;
    // Transform then deliver; overridable (for example to drop samples).
    virtual HRESULT Receive(const SamplePtr &sample);

    CTransInPlaceInputPin *InputPin();
    CTransInPlaceOutputPin *OutputPin();
    bool ModifiesData() const { return m_modifiesData; }

protected:
    // Creates the pins; subclasses may make their own kinds.
    virtual void CreatePins();

    std::unique_ptr<CTransInPlaceInputPin> m_input;
    std::unique_ptr<CTransInPlaceOutputPin> m_output;
    std::mutex m_receiveLock;  // held around Transform and delivery
    bool m_modifiesData;
};
