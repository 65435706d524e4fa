#include "ddhost/connection.h"

#include "host/device_fit.h"
#include "host/upload.h"

namespace kvx::ddhost {

namespace {

constexpr std::string_view kSerialScheme = "serial:";

}  // namespace

DeviceUri ParseDeviceUri(std::string_view uri) {
  if (uri == "sim") return {};
  if (uri.starts_with(kSerialScheme) && uri.size() > kSerialScheme.size())
    return {DeviceUri::Kind::Serial, std::string(uri.substr(kSerialScheme.size()))};
  throw host::InputError("unknown device '" + std::string(uri) + "' (sim, serial:PATH)");
}

hart::MasterKind ParseMaster(std::string_view text) {
  if (text == "primary") return hart::MasterKind::Primary;
  if (text == "secondary") return hart::MasterKind::Secondary;
  throw host::InputError("unknown master '" + std::string(text) + "' (primary, secondary)");
}

std::unique_ptr<Connection> Connection::InProcess(host::Session& session, const host::Values& settings,
                                                  std::string_view lang) {
  std::unique_ptr<Connection> c(new Connection());
  c->device_ = std::make_unique<device::Device>(session, session.device_state(), settings);
  c->transport_ = std::make_unique<device::InProcess>(*c->device_);
  c->link_ = std::make_unique<host::HartLink>(session, *c->transport_);
  // The host's values are the device's state, as if uploaded: the identity
  // is there without an exchange.
  host::AsUploaded(c->link_->descriptions(), session.values());
  c->misfit_ = host::CheckFit(c->link_->descriptions(), session.device_state(), lang);
  if (c->misfit_) c->link_->RestrictToReads(*c->misfit_);
  return c;
}

std::unique_ptr<Connection> Connection::Remote(host::Session& session, std::unique_ptr<hart::Transport> transport,
                                               std::string_view lang) {
  std::unique_ptr<Connection> c(new Connection());
  c->transport_ = std::move(transport);
  c->link_ = std::make_unique<host::HartLink>(session, *c->transport_);
  host::UploadReport report = host::Upload(*c->link_, lang);
  if (!report.failure.empty()) throw DeviceUnreachable(report.failure);
  c->upload_frames_ = c->link_->exchanges().size();
  c->misfit_ = report.misfit;
  return c;
}

std::unique_ptr<Connection> Connection::Open(host::Session& session, const DeviceUri& uri, hart::MasterKind master,
                                             const host::Values& settings, std::string_view lang) {
  if (uri.kind == DeviceUri::Kind::Sim) return InProcess(session, settings, lang);
  std::unique_ptr<hart::Transport> transport;
  try {
    transport = hart::OpenSerial(uri.path, master);
  } catch (const hart::SerialError& e) {
    throw DeviceUnreachable(e.what());
  }
  return Remote(session, std::move(transport), lang);
}

}  // namespace kvx::ddhost
