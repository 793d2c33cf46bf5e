# The two commands of the project: `make run` and `make test` (see README.md).
.PHONY: run test deps-run deps-test build configure clean windows

run: deps-run build
	./build/xiuhe-ai

test: deps-test build windows
	ctest --preset default

deps-run:
	@scripts/deps.sh run

deps-test:
	@scripts/deps.sh test

configure:
	@[ -f build/build.ninja ] || cmake --preset default

build: configure
	cmake --build --preset default

# The Windows executable, cross-built with mingw-w64; its build-time tools run from the native tree.
windows: build
	@scripts/brotli-source.sh build-windows/third_party >/dev/null
	@[ -f build-windows/build.ninja ] || cmake --preset windows
	cmake --build --preset windows

clean:
	rm -rf build build-windows dist
