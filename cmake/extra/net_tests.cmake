# The web-request tests serve HTTPS on 127.0.0.1 and make their certificate authority with OpenSSL at run time.
if(TARGET test_platform_net)
  target_link_libraries(test_platform_net PRIVATE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
endif()
